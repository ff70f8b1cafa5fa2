#include "shell/update_engine.h"

#include "client/update_command.h"
#include "install/installation.h"
#include "platform/system.h"

bool UpdateEngine::FinishInterruptedUpdate() { return ::FinishInterruptedUpdate(context_, frontEnd_); }

void UpdateEngine::Update() {
  RunUpdateCommand(context_, frontEnd_, [this](Download received) { AfterDownload(received); });
}

// Inside the download's connection handler, once the download has ended.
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

void UpdateEngine::Launch() {
  WinExec(context_.InstallDir + "\\" + "durvane.exe", SW_SHOWNORMAL);  // a failure is not reported
  frontEnd_.CloseMainWindow();
}

void UpdateEngine::Close() { frontEnd_.CloseMainWindow(); }

void UpdateEngine::WhenMainWindowCloses() {
  if (context_.UpdateDone && !context_.LegacyOs) {
    WinExec(context_.InstallDir + "\\durupdate.exe " + "tekhulbz", SW_SHOWNORMAL);
  }
}
