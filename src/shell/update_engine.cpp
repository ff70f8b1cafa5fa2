#include "shell/update_engine.h"

#include <memory>

#include "client/exchanges.h"
#include "client/server_connection.h"
#include "install/interrupted_update.h"
#include "platform/system.h"

void UpdateEngine::Update() {
  if (!CheckVersion()) return;
  const Download received = DownloadPackage();
  if (received == Download::kPackage) {
    Install(PackageOrigin::kDownloaded);
  } else {
    Follow(ShowDownloadFailed(frontEnd_, received));
  }
  ShowUpdateEnded(frontEnd_);
}

bool UpdateEngine::Check() { return CheckVersion(); }

bool UpdateEngine::FinishInterruptedUpdate() {
  InterruptedUpdateToFinish interrupted = LookForInterruptedUpdate(context_);
  switch (interrupted.found) {
    case InterruptedUpdateFound::kNone:
      return false;
    case InterruptedUpdateFound::kNotResumable:
      ShowInterruptedUpdateGivenUp(frontEnd_, interrupted.reason);
      return false;
    case InterruptedUpdateFound::kResumable:
      break;
  }
  context_.release = std::move(interrupted.release);
  context_.PackageStream = std::make_unique<TMemoryStream>();
  context_.PackageStream->Write(interrupted.package.data(), interrupted.package.size());
  interrupted.package.clear();

  ShowFinishingInterruptedUpdate(frontEnd_);
  if (!Install(PackageOrigin::kInterruptedUpdate)) return false;
  ShowUpdateEnded(frontEnd_);
  return true;
}

bool UpdateEngine::CheckVersion() {
  VersionAnswer answer = VersionAnswer::kNoAnswer;
  bool signInAsked = false;
  const bool reached = ExchangeWithFallback(context_.connection, [&](TCustomWinSocket* opened) {
    answer = RunVersionCheck(context_, opened);
    // A proxy's sign-in request is no answer of the server's: the direct way is tried.
    if (answer == VersionAnswer::kProxySignInRequired) signInAsked = true;
    return answer != VersionAnswer::kProxySignInRequired;
  });
  if (!reached) answer = signInAsked ? VersionAnswer::kProxySignInRequired : VersionAnswer::kNoAnswer;
  if (answer == VersionAnswer::kUpdateDue) return true;
  Follow(ShowVersionAnswer(frontEnd_, answer, context_.startup));
  return false;
}

Download UpdateEngine::DownloadPackage() {
  Download received = Download::kNetworkFailure;
  ExchangeOnce(context_.connection, [this, &received](TCustomWinSocket* opened) {
    ShowDownloadBegins(frontEnd_);
    received = RunPackageDownload(context_, steps_, opened);
    return true;
  });
  ShowDownloadEnded(frontEnd_);
  return received;
}

bool UpdateEngine::Install(PackageOrigin origin) {
  const InstallResult result = InstallRelease(context_, steps_, origin);
  Follow(ShowInstallResult(frontEnd_, result, origin, context_.startup));
  const bool failed = result.outcome == InstallOutcome::kPackageDamaged ||
                      result.outcome == InstallOutcome::kCannotUpdate ||
                      result.outcome == InstallOutcome::kFileNotInstalled;
  return !(failed && origin == PackageOrigin::kInterruptedUpdate);
}

// The programs the updater starts are named by their files, never found in
// a command line that a blank in the installation folder would split.
void UpdateEngine::Launch() {
  StartProgram(context_.startup.InstallDir + "\\" + AnsiString(kMainExecutable), "", SW_SHOWNORMAL);  // a failure is not reported
  CloseProgram();
}

void UpdateEngine::Close() { CloseProgram(); }

void UpdateEngine::Follow(Next next) {
  if (next == Next::kCloseProgram) CloseProgram();
}

void UpdateEngine::CloseProgram() {
  if (context_.UpdateDone && !context_.startup.LegacyOs && handOff_ == HandOff::kNone) {
    const unsigned started = StartProgram(context_.startup.InstallDir + "\\" + AnsiString(kCompanionUpdater),
                                          "tekhulbz", SW_SHOWNORMAL);
    handOff_ = started > 31 ? HandOff::kStarted : HandOff::kNotStarted;
  }
  frontEnd_.CloseMainWindow();
}
