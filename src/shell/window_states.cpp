#include "shell/window_states.h"

#include "texts.h"

Next ShowNotInstalled(FrontEnd& frontEnd) {
  frontEnd.Tell(Notice::kNotInstalled, kNotInstalled, kCaptionWarning);
  return Next::kCloseProgram;
}

Next ShowVersionAnswer(FrontEnd& frontEnd, VersionAnswer answer, const StartupFacts& startup) {
  switch (answer) {
    case VersionAnswer::kUpToDate:
      frontEnd.Tell(Notice::kUpToDate, AnsiString(kUpToDatePrefix) + startup.InstalledVersion + kUpToDateSuffix,
                    kCaptionConfirm);
      return Next::kStayOpen;
    case VersionAnswer::kRefusedNotInstalled:
      frontEnd.Tell(Notice::kRefusedNotInstalled, kNotInstalled, kCaptionWarning);
      return Next::kStayOpen;
    case VersionAnswer::kAlreadyInstalled:
      frontEnd.Tell(Notice::kAlreadyInstalled, kAlreadyInstalled, kCaptionInfo);
      return Next::kStayOpen;
    case VersionAnswer::kServerFault:
      frontEnd.Tell(Notice::kServerFault, kServerFault, kCaptionWarning);
      return Next::kStayOpen;
    case VersionAnswer::kNoAnswer:
      frontEnd.Tell(Notice::kNetworkError, kNetworkError, kCaptionNotice);
      return Next::kCloseProgram;
    case VersionAnswer::kProxySignInRequired:
      frontEnd.Tell(Notice::kProxySignInRequired, kProxySignInRequired, kCaptionNotice);
      return Next::kCloseProgram;
    case VersionAnswer::kUpdateDue:
      break;
  }
  return Next::kStayOpen;
}

void ShowDownloadBegins(FrontEnd& frontEnd) { frontEnd.ShowMainWindow(false); }

void ShowDownloadEnded(FrontEnd& frontEnd) {
  frontEnd.EndProgress();
  frontEnd.Offer(Command::kClose, false);
  frontEnd.Offer(Command::kUpdate, false);
  frontEnd.ShowMainWindow(true);
}

Next ShowDownloadFailed(FrontEnd& frontEnd, Download received) {
  if (received == Download::kNotTheSignedPackage) {
    frontEnd.Tell(Notice::kPackageDamaged, kPackageDamaged, kCaptionWarning);
  } else {
    frontEnd.Tell(Notice::kNetworkError, kNetworkError, kCaptionNotice);
  }
  return Next::kCloseProgram;
}

void ShowFinishingInterruptedUpdate(FrontEnd& frontEnd) {
  frontEnd.Offer(Command::kClose, false);
  frontEnd.Offer(Command::kUpdate, false);
  frontEnd.ShowMainWindow(true);
}

namespace {

// An interrupted update that ended without being finished: told once, and
// the window offers Update, which downloads the update again.
void ShowUpdateNotFinished(FrontEnd& frontEnd, Notice notice, const AnsiString& text) {
  frontEnd.ShowStatus("", Repaint::kWhenNext);
  frontEnd.ShowMainWindow(true);
  frontEnd.Tell(notice, text, kCaptionWarning);
  frontEnd.Offer(Command::kLaunch, false);
  frontEnd.Offer(Command::kClose, true);
  frontEnd.Offer(Command::kUpdate, true);
}

}  // namespace

void ShowInterruptedUpdateGivenUp(FrontEnd& frontEnd, const AnsiString& reason) {
  ShowUpdateNotFinished(frontEnd, Notice::kResumeImpossible, FormatMessage1(kResumeImpossible, reason));
}

void ShowUpdateUndone(FrontEnd& frontEnd, const AnsiString& reason) {
  ShowUpdateNotFinished(frontEnd, Notice::kUpdateUndone, FormatMessage1(kUndone, reason));
}

// Update is not offered: a new update would meet what the undo left, and
// the next start finishes the undo first.
Next ShowUndoUnfinished(FrontEnd& frontEnd, const AnsiString& reason) {
  frontEnd.Offer(Command::kUpdate, false);
  frontEnd.Tell(Notice::kUndoUnfinished, FormatMessage1(kUndoUnfinished, reason), kCaptionWarning);
  return Next::kCloseProgram;
}

Next ShowInstallResult(FrontEnd& frontEnd, const InstallResult& result, PackageOrigin origin,
                       const StartupFacts& startup) {
  const bool resuming = origin == PackageOrigin::kInterruptedUpdate;
  switch (result.outcome) {
    case InstallOutcome::kInstalled:
      if (!startup.LegacyOs) return Next::kCloseProgram;  // the companion updater takes over
      frontEnd.ShowStatus(kFinished, Repaint::kWhenNext);
      return Next::kStayOpen;
    case InstallOutcome::kProductNotClosed:
      return Next::kCloseProgram;
    case InstallOutcome::kSettingsRefused:
      // The window may be hidden and offers no command: report and end,
      // rather than leave a process the user can neither see nor close.
      frontEnd.ShowError(result.reason);
      return Next::kCloseProgram;
    case InstallOutcome::kUndone:
      ShowUpdateUndone(frontEnd, result.reason);
      return Next::kStayOpen;
    case InstallOutcome::kUndoUnfinished:
      return ShowUndoUnfinished(frontEnd, result.reason);
    case InstallOutcome::kPackageDamaged:
    case InstallOutcome::kCannotUpdate:
    case InstallOutcome::kFileNotInstalled:
      break;
  }
  if (resuming) {
    ShowInterruptedUpdateGivenUp(frontEnd, result.reason);
    return Next::kStayOpen;
  }
  if (result.outcome == InstallOutcome::kPackageDamaged) {
    frontEnd.Tell(Notice::kPackageDamaged, kPackageDamaged, kCaptionWarning);
  } else if (result.outcome == InstallOutcome::kCannotUpdate) {
    frontEnd.Tell(Notice::kCannotUpdate, result.reason, kCaptionWarning);
  } else {
    // Nothing is lost: the record and the kept package have the next start
    // finish the update.
    frontEnd.Tell(Notice::kUpdateFailed, kUpdateFailed, kCaptionWarning);
  }
  return Next::kCloseProgram;
}

void ShowUpdateEnded(FrontEnd& frontEnd) {
  frontEnd.Offer(Command::kLaunch, true);
  frontEnd.Offer(Command::kClose, true);
}

void StepsShownOn::Entering(UpdateStage stage) {
  switch (stage) {
    case UpdateStage::kReceivingPackage:
      frontEnd_.BeginProgress();
      break;
    case UpdateStage::kDecoding:
      frontEnd_.ShowStatus(kPleaseWait, Repaint::kWhenNext);
      break;
    case UpdateStage::kRemovingOldFiles:
      frontEnd_.ShowStatus(kPreparing, Repaint::kNow);
      break;
    case UpdateStage::kInstallingNewFiles:
      if (!startup_.LegacyOs) frontEnd_.ShowMainWindow(false);
      frontEnd_.ShowStatus(kUpdating, Repaint::kNow);
      break;
  }
}

void StepsShownOn::Received(int32_t percent) { frontEnd_.ShowProgress(percent); }
void StepsShownOn::RefreshPicture() { frontEnd_.RefreshPicture(); }
void StepsShownOn::StillWorking() { frontEnd_.PumpMessages(); }
bool StepsShownOn::ProductClosedOnRequest() {
  return frontEnd_.AskToCloseProduct(kCloseRunningProduct, kCaptionWarning);
}
