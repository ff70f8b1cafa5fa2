#include "shell/update_engine.h"

#include "client/update_command.h"
#include "install/installation.h"
#include "platform/system.h"

bool UpdateEngine::FinishInterruptedUpdate() { return ::FinishInterruptedUpdate(context_, frontEnd_); }

void UpdateEngine::Update() {
  RunUpdateCommand(context_, frontEnd_, [this](Download received) { AfterDownload(received); },
                   CommandReach::kThroughInstallation);
}

bool UpdateEngine::Check() {
  RunUpdateCommand(context_, frontEnd_, [](Download) {}, CommandReach::kVersionCheckOnly);
  return context_.Phase == 2;
}

// Inside the download's connection handler, once the download has ended.
// This was the main window's exconv; the installation is the engine's now,
// whoever runs it.
void UpdateEngine::AfterDownload(Download received) {
  if (received == Download::kPackage) {
    InstallPackage(context_, frontEnd_, false);
  } else if (received == Download::kNotTheSignedPackage) {
    TellDamagedPackage(frontEnd_);
  } else {
    TellNetworkError(frontEnd_);
  }
  frontEnd_.Offer(Command::kLaunch, true);
  frontEnd_.Offer(Command::kClose, true);
}

// The programs the updater starts are named by their files, never found in
// a command line that a blank in the installation folder would split.
void UpdateEngine::Launch() {
  StartProgram(context_.InstallDir + "\\" + "durvane.exe", "", SW_SHOWNORMAL);  // a failure is not reported
  frontEnd_.CloseMainWindow();
}

void UpdateEngine::Close() { frontEnd_.CloseMainWindow(); }

HandOff UpdateEngine::WhenMainWindowCloses() {
  if (!context_.UpdateDone || context_.LegacyOs) return HandOff::kNone;
  const unsigned started = StartProgram(context_.InstallDir + "\\durupdate.exe", "tekhulbz", SW_SHOWNORMAL);
  return started > 31 ? HandOff::kStarted : HandOff::kNotStarted;
}
