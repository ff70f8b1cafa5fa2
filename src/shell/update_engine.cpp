#include "shell/update_engine.h"

#include <memory>

#include "client/exchanges.h"
#include "client/outcome_report.h"
#include "client/server_connection.h"
#include "install/interrupted_update.h"
#include "install/partial_package.h"
#include "platform/system.h"
#include "shell/proxy_sign_in_steps.h"

void UpdateEngine::Update() {
  if (!CheckVersion()) return;
  const Download received = DownloadPackage();
  if (received == Download::kPackage) {
    Report(Install(PackageOrigin::kDownloaded), PackageOrigin::kDownloaded, context_.release.LatestVersion);
  } else {
    Follow(ShowDownloadFailed(frontEnd_, received));
    // A download the network broke off is no outcome of the release: the
    // access log shows it begun and not complete.
    if (received == Download::kNotTheSignedPackage)
      Report(ExitCode::kPackageDamaged, PackageOrigin::kDownloaded, context_.release.LatestVersion);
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
      // A record that was not believed names no version worth reporting.
      Report(ExitCode::kInterruptedUpdateGivenUp, PackageOrigin::kInterruptedUpdate, AnsiString());
      return false;
    case InterruptedUpdateFound::kUndone:
      ShowUpdateUndone(frontEnd_, interrupted.reason);
      Report(ExitCode::kUndone, PackageOrigin::kInterruptedUpdate, interrupted.version);
      return true;
    case InterruptedUpdateFound::kUndoUnfinished:
      Follow(ShowUndoUnfinished(frontEnd_, interrupted.reason));
      Report(ExitCode::kUndoUnfinished, PackageOrigin::kInterruptedUpdate, interrupted.version);
      return true;
    case InterruptedUpdateFound::kResumable:
      break;
  }
  context_.release = std::move(interrupted.release);
  context_.PackageStream = std::make_unique<TMemoryStream>();
  context_.PackageStream->Write(interrupted.package.data(), interrupted.package.size());
  interrupted.package.clear();

  ShowFinishingInterruptedUpdate(frontEnd_);
  const ExitCode outcome = Install(PackageOrigin::kInterruptedUpdate);
  Report(outcome, PackageOrigin::kInterruptedUpdate, context_.release.LatestVersion);
  if (outcome == ExitCode::kInterruptedUpdateGivenUp) return false;
  if (outcome == ExitCode::kUndone || outcome == ExitCode::kUndoUnfinished) return true;
  ShowUpdateEnded(frontEnd_);
  return true;
}

bool UpdateEngine::CheckVersion() {
  VersionAnswer answer = VersionAnswer::kNoAnswer;
  bool signInAsked = false;
  ProxySignInSteps signIn(context_.connection, frontEnd_);
  const bool reached = ExchangeWithFallback(
      context_.connection,
      [&](TCustomWinSocket* opened) {
        answer = RunVersionCheck(context_, opened);
        // A proxy's sign-in request is no answer of the server's: the next
        // way to sign in is tried, then the direct way.
        if (answer == VersionAnswer::kProxySignInRequired) signInAsked = true;
        return answer != VersionAnswer::kProxySignInRequired;
      },
      [&] { return signIn.Next(); });
  if (reached) signIn.GotThrough();
  if (!reached) answer = signInAsked ? VersionAnswer::kProxySignInRequired : VersionAnswer::kNoAnswer;
  if (answer == VersionAnswer::kUpdateDue) return true;
  Follow(ShowVersionAnswer(frontEnd_, answer, context_.startup));
  return false;
}

// The package goes to memory, where the decoder reads it. A build that
// carries the maker's key also keeps it in TEMP as it arrives, for the next
// attempt to resume; one without a key has nothing to judge kept bytes by.
Download UpdateEngine::DownloadPackage() {
  context_.PackageStream = std::make_unique<TMemoryStream>();
  std::unique_ptr<PackageSink> sink;
  PartialPackage* partial = nullptr;
  if (context_.release.PackageSigned) {
    auto kept = std::make_unique<PartialPackage>(context_.startup.TempDir, context_.release.SignedPackage,
                                                 *context_.PackageStream);
    partial = kept.get();
    sink = std::move(kept);
  } else {
    sink = std::make_unique<MemoryPackageSink>(*context_.PackageStream);
  }
  const auto exchange = [this, &sink] {
    Download received = Download::kNetworkFailure;
    ExchangeOnce(context_.connection, [this, &received, &sink](TCustomWinSocket* opened) {
      ShowDownloadBegins(frontEnd_);
      received = RunPackageDownload(context_, steps_, opened, *sink);
      return true;
    });
    return received;
  };
  const bool resumed = sink->Start().offset > 0;
  Download received = exchange();
  // Kept bytes that make a whole the statement did not sign go, and the
  // package is downloaded once more from its first byte.
  if (received == Download::kNotTheSignedPackage && resumed) {
    sink->StartOver();
    received = exchange();
  }
  if (partial) partial->Finish(received == Download::kNetworkFailure);
  ShowDownloadEnded(frontEnd_);
  return received;
}

ExitCode UpdateEngine::Install(PackageOrigin origin) {
  const InstallResult result = InstallRelease(context_, steps_, origin);
  Follow(ShowInstallResult(frontEnd_, result, origin, context_.startup));
  return InstallCode(result.outcome, origin, handOff_);
}

void UpdateEngine::Report(ExitCode outcome, PackageOrigin origin, const AnsiString& to) {
  const StartupFacts& startup = context_.startup;
  OutcomeReport report;
  report.sid = startup.InstallationId;
  report.from = startup.InstalledVersion;
  report.to = to;
  report.legacy = startup.LegacyOs;
  report.outcome = static_cast<int>(outcome);
  report.resumed = origin == PackageOrigin::kInterruptedUpdate;
  SendOutcomeReport(context_.connection, report);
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
