// rollout watch: run from cron or a systemd timer, it reads the access logs
// since the new release of the rollout was first offered and halts the
// rollout, as rollout halt does, when the installations that reported
// failing or undoing its update reach the maker's bound in a group of
// systems. It never raises a share, and changes nothing while the rollout
// is not rolling out.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "access_logs.h"
#include "adoption_figures.h"
#include "bounded_process.h"
#include "pack_commands.h"
#include "platform/hex_and_decimal.h"
#include "release_outcomes.h"
#include "rollout_config.h"
#include "server_folder.h"

namespace {

constexpr int kReloadBoundSeconds = 60;
const char* const kGroupNames[2] = {"legacy", "later"};

struct Bound {
  uint32_t maxFailedHundredths = 0;  // of a percent
  uint64_t minReports = 0;
};

// The server folder's access log and its rotated copies (logs/access.log,
// access.log.1, access.log.2.gz, ...).
std::vector<std::filesystem::path> ServerLogs(const std::filesystem::path& server) {
  std::vector<std::filesystem::path> logs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(server / "logs", error)) {
    const std::string name = entry.path().filename().string();
    if ((name == "access.log" || name.rfind("access.log.", 0) == 0) && entry.is_regular_file(error)) {
      logs.push_back(entry.path());
    }
  }
  if (logs.empty()) {
    throw PackError("no access log in " + (server / "logs").string() + "; give the logs with --log");
  }
  std::sort(logs.begin(), logs.end());
  return logs;
}

std::string TimeText(uint64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// "later 2.20: 60 installations reported: 54 installed, 5 failed (42:3 50:2),
// 1 undone: 10.0 % failed or undone"
std::string GroupLine(const std::string& group, const std::string& version, const OutcomeCounts& counts) {
  const std::string failures = FailuresByCode(counts);
  std::ostringstream line;
  line << group << " " << version << ": " << counts.Reporting() << " installations reported: " << counts.Installed()
       << " installed, " << counts.Failed() << " failed" << (failures.empty() ? "" : " (" + failures + ")") << ", "
       << counts.Undone() << " undone: " << PercentText(counts.Failed() + counts.Undone(), counts.Reporting()) << " %"
       << " failed or undone";
  return line.str();
}

bool ReachesBound(const OutcomeCounts& counts, const Bound& bound) {
  const uint64_t reporting = counts.Reporting();
  return reporting >= bound.minReports &&
         (counts.Failed() + counts.Undone()) * 10000 >= uint64_t{bound.maxFailedHundredths} * reporting;
}

Bound ParseBound(const RolloutOptions& options) {
  Bound bound;
  if (!ParseShare(options.maxFailed, &bound.maxFailedHundredths)) {
    throw PackError("--max-failed takes a number of percent above 0 and up to 100, with at most two decimals");
  }
  if (!ParseDecimal(options.minReports, 1000000000, &bound.minReports) || bound.minReports == 0) {
    throw PackError("--min-reports takes a number of installations from 1 to 1000000000");
  }
  return bound;
}

}  // namespace

int WatchRollout(const RolloutOptions& options) {
  const Bound bound = ParseBound(options);
  std::string switchRead, releasesRead;
  RolloutVersions versions;
  {
    const ServerFolder folder(options.server, false);
    const RolloutSwitch rollout = LiveSwitch(folder);
    if (rollout.state != RolloutState::Rolling) {
      std::cout << "rollout watch: " << DescribeRollout(rollout) << "; nothing to watch\n";
      return 0;
    }
    switchRead = folder.Live("rollout.conf");
    releasesRead = folder.Live("rollout-releases.conf");
    if (!ParseRolloutVersions(releasesRead, &versions)) {
      throw PackError("the live rollout-releases.conf of " + options.server.string() +
                      " does not name its releases' versions (it was published by an older quillmoor-pack): "
                      "publish again (rollout publish without --share keeps the switch)");
    }
    std::cout << "rollout watch: new release " << versions.next[0] << " " << versions.next[1] << ", "
              << DescribeRollout(rollout) << "\n";
  }

  ReleaseOutcomes outcomes(versions);
  const AccessLogsRead read = ReadAccessLogs(options.logs.empty() ? ServerLogs(options.server) : options.logs,
                                             [&](const AccessLogLine& line) { outcomes.Add(line); });
  TellUnreadable(std::cerr, read);
  if (!outcomes.Offered()) {
    std::cout << "rollout watch: no check answered with the new release in these logs yet; nothing changed\n";
    return 0;
  }
  const std::string since = TimeText(outcomes.FirstOfferMilliseconds() / 1000);
  std::cout << "  first offered " << since << "\n";
  std::string reached;
  const std::vector<GroupOutcomes> groups = outcomes.Count();
  for (int group = 0; group < 2; ++group) {
    if (!groups[group].judged) {
      std::cout << "  " << kGroupNames[group] << " " << versions.next[group]
                << ": the version of both releases, not judged\n";
      continue;
    }
    const std::string line = GroupLine(kGroupNames[group], versions.next[group], groups[group].counts);
    std::cout << "  " << line << "\n";
    if (reached.empty() && ReachesBound(groups[group].counts, bound)) reached = line;
  }
  std::cout << "  bound: " << ShareText(bound.maxFailedHundredths) << " % failed or undone, once a group has "
            << bound.minReports << " installations reporting\n";
  if (reached.empty()) {
    std::cout << "rollout watch: within the bound; nothing changed\n";
    return 0;
  }

  // The rollout is halted only as it was judged: a command that changed it
  // while the logs were read leaves it to the next run.
  ServerFolder folder(options.server, true);
  if (folder.Live("rollout.conf") != switchRead || folder.Live("rollout-releases.conf") != releasesRead) {
    std::cout << "rollout watch: the rollout changed while the logs were read; nothing changed: the next run "
                 "judges it as it is now\n";
    return 0;
  }
  const std::string note = "halted by rollout watch at " + TimeText(static_cast<uint64_t>(std::time(nullptr))) + ": " +
                           reached + " since " + since + ", the bound being " + ShareText(bound.maxFailedHundredths) +
                           " % of at least " + std::to_string(bound.minReports) + " installations reporting\n";
  RolloutSwitch halted;
  halted.state = RolloutState::Halted;
  ChangeRolloutSwitch(folder, halted, note);
  std::cout << "rollout watch: " << note;
  if (!options.reload) {
    TellReload(options.server, halted);
    return 0;
  }
  std::cout << "rollout: " << DescribeRollout(halted) << "\n";
  const ProgramRun run =
      RunBounded(ReloadArguments(options.server), (options.server / "logs" / "rollout-watch-reload.log").string(),
                 kReloadBoundSeconds);
  if (run.result != ProgramRun::Done) {
    throw PackError("the rollout is halted, but nginx was not reloaded (" +
                    std::string(run.result == ProgramRun::NotFound   ? "nginx was not found"
                                : run.result == ProgramRun::TimedOut ? "it did not finish"
                                                                     : run.messages) +
                    "): reload it now");
  }
  std::cout << "rollout watch: nginx reloaded\n";
  return 0;
}
