// The report of an update's outcome to the update server: one request after
// an update ends, so that the maker sees per release and group how many
// installations installed it and how many failed, and a rollout can halt
// itself on failures (quillmoor-pack stats, rollout watch):
//
//   POST /download/sno/report?SID=<id>&From=<version before>&To=<version after>
//        &Group=<legacy|later>&Outcome=<exit code>&Run=<update|resumed> HTTP/1.0
//
// without a body. The identifier and the versions are the registry's and the
// release's, any bytes: every value is percent-encoded, so that nothing in
// them can end the line, split the query or add a parameter. Nothing else
// is sent, and the reply, whatever it is (204 from the maker's server, 404
// from a stock one, an error page of a proxy, nothing), is ignored.
#pragma once

#include "context/update_context.h"
#include "platform/bytes.h"

struct OutcomeReport {
  AnsiString sid;    // the installation's identifier
  AnsiString from;   // the version the installation had when the run started
  AnsiString to;     // the version the update brought or tried to bring; empty when unknown
  bool legacy = false;
  int outcome = 0;   // the unattended mode's exit code of this outcome
  bool resumed = false;  // an interrupted update, finished or given up at start
};

// The request's path with its query, in origin form.
AnsiString OutcomeReportPath(const OutcomeReport& report);

// Sends the report the way the version check goes (the prepared target,
// then once directly to the update server on port 80), reads at most a small
// reply and drops it. Bounded as a whole by CurrentWaits().reportMs, except
// that a connection's opening is left to the system, as for the version
// check: a target that refuses ends at once, one that is never answered
// takes the system's own time to give up. Never raises, shows nothing, and leaves the socket
// closed and aimed where it was, so that a report at start changes nothing
// of the version check that may follow.
void SendOutcomeReport(ServerConnection& connection, const OutcomeReport& report);
