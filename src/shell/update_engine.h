// The update engine: the steps of the updater run on one context and talk to
// whoever runs them through one front end. The program's windows drive it
// from their events, the unattended mode from its switches, tests from
// wherever they please; none of them holds state of the update's own. The
// order of an update reads in Update(), top to bottom.
#pragma once

#include <cstdint>

#include "client/package_verifier.h"
#include "context/update_context.h"
#include "install/installation.h"
#include "install/partial_package.h"
#include "shell/front_end.h"
#include "shell/outcome_codes.h"
#include "shell/window_states.h"

class UpdateEngine {
 public:
  UpdateEngine(UpdateContext& context, FrontEnd& frontEnd)
      : context_(context), frontEnd_(frontEnd), steps_(frontEnd, context.startup) {}

  UpdateContext& Context() { return context_; }

  // The program's first step: the installation folder, read before anything
  // else. Raises the registry's error when the value cannot be read; the
  // program then ends with the run-time library's report.
  void ReadInstallDirAtEntry();

  // Start-up: the installation, the proxy, the kind of system and the
  // socket; an installation that is not there is reported, and the program
  // closes.
  void Discover();
  // Before anything else: an update stopped at the last run is finished, or,
  // when it cannot be, undone (or given up once, where it kept nothing).
  // True when one was finished, is finishing or was undone (the program may
  // be closing): the run ends there.
  bool FinishInterruptedUpdate();
  // The Update command: the version check, then the download and the
  // installation when an update is due.
  void Update();
  // A check alone: the version check, answered as the Update command answers
  // it, and nothing downloaded. True when an update is due; the accepted
  // release then names it.
  bool Check();
  // The Launch command: the product starts, and the program closes.
  void Launch();
  // The Close command.
  void Close();
  // Whether the companion updater was started when the program closed.
  HandOff HandedOff() const { return handOff_; }

 private:
  // The version check; true when an update is due, else its answer shown.
  bool CheckVersion();
  // Into sink, which holds the package once it has arrived whole.
  Download DownloadPackage(PartialPackage& sink);
  // Installs the run's package and shows the outcome; returns
  // the outcome's code (kInterruptedUpdateGivenUp: an interrupted update was
  // given up).
  ExitCode Install(PackageOrigin origin);
  // An installation's result shown; its outcome's code.
  ExitCode Told(const InstallResult& result, PackageOrigin origin);
  // The update's outcome to the update server, once per update, after what
  // it came to has been shown (client/outcome_report.h); to: the version it
  // brought or tried to bring, empty when unknown.
  void Report(ExitCode outcome, PackageOrigin origin, const AnsiString& to);
  void Follow(Next next);
  // The program closes: after an update on a later system the companion
  // updater takes over first, then the front end closes its windows.
  void CloseProgram();

  UpdateContext& context_;
  FrontEnd& frontEnd_;
  StepsShownOn steps_;
  HandOff handOff_ = HandOff::kNone;
};
