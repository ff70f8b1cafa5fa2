// The update engine: the steps of the updater run on one context and talk to
// whoever runs them through one front end. The program's windows drive it
// from their events, the unattended mode from its switches, tests from
// wherever they please; none of them holds state of the update's own.
#pragma once

#include <cstdint>

#include "client/package_verifier.h"
#include "context/front_end.h"
#include "context/update_context.h"

// The companion updater at the end of a run.
enum class HandOff : uint8_t {
  kNone,        // no update on a later system: nothing to hand over
  kStarted,
  kNotStarted,  // the system could not start it
};

class UpdateEngine {
 public:
  UpdateEngine(UpdateContext& context, FrontEnd& frontEnd) : context_(context), frontEnd_(frontEnd) {}

  UpdateContext& Context() { return context_; }

  // The program's first step: the installation folder, read before anything
  // else. Raises the registry's error when the value cannot be read; the
  // program then ends with the run-time library's report.
  void ReadInstallDirAtEntry();

  // Start-up: the installation, the proxy, the kind of system and the
  // socket; an installation that is not there is reported, and the main
  // window closes.
  void Discover();
  // Before anything else: an update stopped at the last run is finished, or,
  // when it cannot be, given up once. True when one was finished or is
  // finishing.
  bool FinishInterruptedUpdate();
  // The Update command: the version check, then the download and the
  // installation when an update is due.
  void Update();
  // A check alone: the version check, answered as the Update command answers
  // it, and nothing downloaded. True when an update is due; LatestVersion
  // then names it.
  bool Check();
  // The Launch command: the product starts, and the main window closes.
  void Launch();
  // The Close command.
  void Close();
  // What every close of the main window does, whatever closed it: after an
  // update on a later system the companion updater takes over. Says whether
  // it was started; the windows do not look.
  HandOff WhenMainWindowCloses();

 private:
  void AfterDownload(Download received);

  UpdateContext& context_;
  FrontEnd& frontEnd_;
};
