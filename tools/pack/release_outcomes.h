// The outcomes the updaters reported for the new release of a staged
// rollout, as rollout watch judges them: since the release was first
// offered (the first check the logs show answered with it), per group of
// systems whose version the release changes, each installation (SID) by
// its last report about that group's new version.
//
// Only what the release's versions single out is counted: a report whose
// To is the new version of the group it names. Reports are the updaters'
// word and need no reply to be logged, so anyone can send them; they can
// make the watch halt a rollout (the safe way: nothing is installed), never
// raise it.
#pragma once

#include <cstdint>
#include <vector>

#include "access_log_line.h"
#include "interned_bytes.h"
#include "rollout_config.h"
#include "update_report.h"

struct GroupOutcomes {
  bool judged = false;  // the new release brings this group a new version
  OutcomeCounts counts;
};

class ReleaseOutcomes {
 public:
  explicit ReleaseOutcomes(const RolloutVersions& versions);

  // One parsed log line, in any order.
  void Add(const AccessLogLine& line);

  // Whether a check was answered with the new release, and the first's time.
  bool Offered() const { return firstOffer_ != UINT64_MAX; }
  uint64_t FirstOfferMilliseconds() const { return firstOffer_; }
  // legacy, later: by each installation's last report since the first offer.
  std::vector<GroupOutcomes> Count() const;

 private:
  struct Report {
    uint64_t milliseconds;
    uint32_t sid;
    uint8_t group;
    UpdateOutcome outcome;
  };
  RolloutVersions versions_;
  std::string newRelease_;  // as nginx logs the release a check was answered with
  InternedBytes sids_;
  std::vector<Report> reports_;
  uint64_t firstOffer_ = UINT64_MAX;
};
