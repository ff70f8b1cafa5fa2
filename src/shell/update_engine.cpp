#include "shell/update_engine.h"

#include <memory>

#include "client/exchanges.h"
#include "client/outcome_report.h"
#include "client/server_connection.h"
#include "install/interrupted_update.h"
#include "install/partial_package.h"
#include "platform/system.h"
#include "shell/proxy_sign_in_steps.h"
#include "texts.h"

void UpdateEngine::Update() {
  if (!CheckVersion()) return;
  PartialPackage partial(context_.startup.TempDir,
                         context_.release.PackageSigned ? &context_.release.SignedPackage : nullptr);
  const Download received = DownloadPackage(partial);
  if (received == Download::kPackage) {
    context_.Package = partial.TakePackage();
    Report(Install(PackageOrigin::kDownloaded), PackageOrigin::kDownloaded, context_.release.LatestVersion);
  } else if (received == Download::kNotKept) {
    // TEMP would not take the package, or it cannot be read back (no room
    // in the address space for a view of it): told and reported as a
    // package that cannot be decoded into TEMP is. Nothing was changed.
    Report(Told(InstallResult{InstallOutcome::kPackageDamaged, kPackageDamaged}, PackageOrigin::kDownloaded),
           PackageOrigin::kDownloaded, context_.release.LatestVersion);
  } else {
    Follow(ShowDownloadFailed(frontEnd_, received));
    // A download the network broke off is no outcome of the release: the
    // access log shows it begun and not complete.
    if (received == Download::kNotTheSignedPackage)
      Report(ExitCode::kPackageDamaged, PackageOrigin::kDownloaded, context_.release.LatestVersion);
  }
  // The view goes before its folder: Windows removes no file held open.
  context_.Package.reset();
  partial.Finish(received == Download::kNetworkFailure);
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
  context_.Package = std::move(interrupted.package);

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

// The package goes to a file in TEMP, read back once whole: the decoder
// reads that view of it. A build that carries the maker's key also finds
// there what an earlier attempt kept, and keeps what arrived for the next
// one where this one breaks off.
Download UpdateEngine::DownloadPackage(PartialPackage& sink) {
  context_.Package.reset();
  const auto exchange = [this, &sink] {
    Download received = Download::kNetworkFailure;
    ExchangeOnce(context_.connection, [this, &received, &sink](TCustomWinSocket* opened) {
      ShowDownloadBegins(frontEnd_);
      received = RunPackageDownload(context_, steps_, opened, sink);
      return true;
    });
    return received;
  };
  const bool resumed = sink.Start().offset > 0;
  Download received = exchange();
  // Kept bytes that make a whole the statement did not sign go, and the
  // package is downloaded once more from its first byte.
  if (received == Download::kNotTheSignedPackage && resumed) {
    sink.StartOver();
    received = exchange();
  }
  ShowDownloadEnded(frontEnd_);
  return received;
}

ExitCode UpdateEngine::Install(PackageOrigin origin) { return Told(InstallRelease(context_, steps_, origin), origin); }

ExitCode UpdateEngine::Told(const InstallResult& result, PackageOrigin origin) {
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
