#include "frontends/unattended/unattended_program.h"

#include <optional>

#include "context/update_context.h"
#include "frontends/unattended/exit_codes.h"
#include "frontends/unattended/network_retries.h"
#include "frontends/unattended/switches.h"
#include "frontends/unattended/unattended_front_end.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/update_engine.h"
#include "version.h"

namespace {

AnsiString LogPathOf(const UnattendedSwitches& switches) {
  if (!switches.logPath.empty()) return AbsoluteLogPath(switches.logPath, Files().getCurrentDir());
  std::string temp;
  if (!System().getEnv("TEMP", &temp) || temp.empty()) return AnsiString();
  return AbsoluteLogPath(temp + "\\" + kDefaultLogName, Files().getCurrentDir());
}

// One run: the context, the front end and the engine live for it alone.
class UnattendedRun {
 public:
  UnattendedRun(RunLog& log, const UnattendedSwitches& switches)
      : log_(log), switches_(switches), frontEnd_(log, switches.waitSeconds) {}

  ExitCode Run();

 private:
  bool Start();
  void Command();
  ExitCode Outcome(HandOff handOff);

  RunLog& log_;
  const UnattendedSwitches& switches_;
  UpdateContext context_;
  UnattendedFrontEnd frontEnd_;
  UpdateEngine engine_{context_, frontEnd_};
  bool updateDue_ = false;
  std::optional<ExitCode> uncaught_;  // an error no step handled
};

// A value the start reads that has the wrong type or form stops the windows
// with a box a person must answer; here nothing has begun, so the run ends.
bool UnattendedRun::Start() {
  try {
    engine_.ReadInstallDirAtEntry();
    engine_.Discover();
  } catch (const Exception& error) {
    log_.Write("error", error.Message);
    return false;
  }
  return true;
}

ExitCode UnattendedRun::Run() {
  if (!Start()) return ExitCode::kSettingUnreadable;
  // As the windows do: an interrupted update is finished before anything
  // else, and when it is, the run ends as that update ends; one that cannot
  // be finished is given up, and the run goes on as Update would.
  bool ended = frontEnd_.Closed();  // not installed
  if (!ended && switches_.mode == UnattendedMode::kUpdate) ended = engine_.FinishInterruptedUpdate() || frontEnd_.Closed();
  if (!ended) Command();
  return Outcome(engine_.HandedOff());
}

// The check or the update. An error neither handles is what the windows'
// error box would show; one of the connection is the network's.
void UnattendedRun::Command() {
  try {
    if (switches_.mode == UnattendedMode::kCheck) {
      updateDue_ = engine_.Check();
      if (updateDue_) log_.Write("update-available", context_.release.LatestVersion);
    } else {
      engine_.Update();
    }
  } catch (const ESocketError& error) {
    log_.Write("error", error.Message);
    uncaught_ = ExitCode::kNetworkError;
  } catch (const Exception& error) {
    log_.Write("error", error.Message);
    uncaught_ = ExitCode::kUnexpectedError;
  }
}

// What the run came to: the person's part and the registry's refusal first,
// since they stop an update that was under way; then an installed update;
// then an error nothing handled, a due update, and what the engine told last.
ExitCode UnattendedRun::Outcome(HandOff handOff) {
  if (frontEnd_.ProductStillRunning()) return ExitCode::kProductRunning;
  if (frontEnd_.ErrorShown()) return ExitCode::kRegistryRefused;
  if (context_.UpdateDone) {
    log_.Write("installed", context_.release.LatestVersion);
    if (handOff != HandOff::kNone)
      log_.Write(handOff == HandOff::kStarted ? "companion-started" : "companion-not-started",
                 context_.startup.InstallDir + "\\" + AnsiString(kCompanionUpdater));
    return InstalledCode(handOff);
  }
  if (uncaught_) return *uncaught_;
  if (updateDue_) return ExitCode::kUpdateDue;
  if (!frontEnd_.LastNotice()) return ExitCode::kUnexpectedError;  // never taken for success
  const ExitCode told = OutcomeOf(*frontEnd_.LastNotice()).exitCode;
  // A run that removed an interrupted update never reads as one with nothing to do.
  if (told == ExitCode::kUpToDate && frontEnd_.ResumeGivenUp()) return ExitCode::kInterruptedUpdateGivenUp;
  return told;
}

ExitCode RunOnce(RunLog& log, const UnattendedSwitches& switches) {
  try {
    return UnattendedRun(log, switches).Run();
  } catch (const std::exception& error) {
    log.Write("error", error.what());
    return ExitCode::kUnexpectedError;
  }
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
  return line;
}

}  // namespace

int RunUnattended(const std::vector<std::string>& arguments) {
  UnattendedSwitches switches;
  std::string refused;
  const bool understood = ParseSwitches(arguments, &switches, &refused);
  RunLog log(LogPathOf(switches));
  const bool logged = log.Write("start", "Quillmoor " QM_VERSION_TEXT " " + Joined(arguments));
  ExitCode code = ExitCode::kBadSwitch;
  if (!understood) {
    log.Write("bad-switch", refused);
  } else if (!logged) {
    return static_cast<int>(ExitCode::kLogNotWritable);  // nothing done that no one could learn of
  } else {
    code = RunOnce(log, switches);
    // A network failure of /update is tried again, each time as a new run.
    for (uint32_t retry = 0; switches.mode == UnattendedMode::kUpdate && code == ExitCode::kNetworkError &&
                             retry < switches.networkRetries;
         ++retry) {
      log.Write("retry", std::to_string(retry + 1) + " of " + std::to_string(switches.networkRetries));
      Sleep(RetryWaitMs(retry));
      code = RunOnce(log, switches);
    }
  }
  log.Write("end", std::to_string(static_cast<int>(code)));
  return static_cast<int>(code);
}
