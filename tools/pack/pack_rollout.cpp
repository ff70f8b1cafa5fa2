// rollout: a staged rollout on deploy/nginx. `publish` signs the current and
// the new release with one serial and puts them, their packages and the
// switch into a server folder; `share` and `halt` change the switch only, so
// they need neither the key nor the packages, and so does `watch`
// (pack_rollout_watch.cpp) when it halts. Each makes a new state of the
// server folder and switches to it in one step (server_folder.h), and is
// followed by a reload of nginx. rollout_config.h tells what every
// installation gets.
#include <iostream>
#include <set>

#include "pack_commands.h"
#include "release_folders.h"
#include "release_signing.h"
#include "release_statements.h"
#include "rollout_config.h"
#include "server_folder.h"

namespace {

// The note of a halt by rollout watch belongs to the state whose switch the
// watch made: a state with another switch has none, unless files carries
// it over.
void SwitchRollout(ServerFolder& folder, const RolloutSwitch& rollout, std::map<std::string, std::string> files) {
  files["rollout.conf"] = RolloutSwitchConf(rollout, folder.NextStateFolder());
  std::set<std::string> dropped;
  if (files.count(kWatchHaltFile) == 0) dropped.insert(kWatchHaltFile);
  folder.SwitchTo(files, dropped);
}

// Checked before anything is signed: VERSION of a VERSION=PACKAGE option.
void CheckRolloutVersion(const std::string& option, const std::string& value) {
  const std::string version = value.substr(0, value.find('='));
  if (!IsRolloutVersion(version)) {
    throw PackError("the version \"" + version + "\" of " + option +
                    " cannot take part in a rollout: it must hold only letters, digits, \".\", \"_\" and \"-\", "
                    "so that nginx can match it in the query and it can name a folder");
  }
}

RolloutRelease ReleaseOf(const UpdateStatement& statement) {
  return RolloutRelease{statement.legacy.version, statement.later.version, VersionReplyBody(statement),
                        ReleaseFolderName(statement)};
}

int Publish(const RolloutOptions& options) {
  ServerFolder folder(options.server, true);
  const RolloutSwitch before = LiveSwitch(folder);
  RolloutSwitch after = before;
  if (!options.share.empty()) {
    after.state = RolloutState::Rolling;
    if (!ParseShare(options.share, &after.shareHundredths)) {
      throw PackError("--share takes a number of percent above 0 and up to 100, with at most two decimals");
    }
  } else if (before.state == RolloutState::None) {
    throw PackError("the first publish of a rollout needs --share");
  }

  for (const auto& [option, value] : {std::pair{"--current-legacy", &options.currentLegacy},
                                      std::pair{"--current-later", &options.currentLater},
                                      std::pair{"--new-legacy", &options.newLegacy},
                                      std::pair{"--new-later", &options.newLater}}) {
    CheckRolloutVersion(option, *value);
  }
  if (options.currentLegacy.substr(0, options.currentLegacy.find('=')) ==
          options.newLegacy.substr(0, options.newLegacy.find('=')) &&
      options.currentLater.substr(0, options.currentLater.find('=')) ==
          options.newLater.substr(0, options.newLater.find('='))) {
    throw PackError("the new release has the same versions as the current one; a rollout needs a new version in "
                    "at least one group");
  }

  const SigningChoice signing{options.key, options.status, options.serial, options.serialAhead, options.expires};
  const SignedReleases signed_ = SignReleases(
      signing, {ReleaseChoice{options.currentLegacy, options.currentLater, "--current-legacy", "--current-later"},
                ReleaseChoice{options.newLegacy, options.newLater, "--new-legacy", "--new-later"}});
  const RolloutRelease current = ReleaseOf(signed_.statements[0]);
  const RolloutRelease next = ReleaseOf(signed_.statements[1]);

  // The packages in folders of their own, which nothing serves until the
  // switch names them.
  PutReleasePackages(options.server, current.folder, signed_.legacyPackages[0], signed_.laterPackages[0]);
  PutReleasePackages(options.server, next.folder, signed_.legacyPackages[1], signed_.laterPackages[1]);
  std::map<std::string, std::string> files{
      {"rollout-releases.conf", RolloutReleasesConf(current, next, signed_.serial)},
      {"reply.conf", RolloutReplyConf()}};
  // Re-signing keeps the switch, and with it why the watch halted it.
  const std::string haltNote = folder.Live(kWatchHaltFile);
  if (options.share.empty() && !haltNote.empty()) files[kWatchHaltFile] = haltNote;
  SwitchRollout(folder, after, files);
  if (!signed_.serialNote.empty()) std::cerr << "quillmoor-pack: note: " << signed_.serialNote << "\n";
  std::cerr << "signed: both releases with serial " << signed_.serial << ", expires " << signed_.expires << " ("
            << signed_.days << " days from now); publish again before then\n";
  TellReload(options.server, after);
  return 0;
}

}  // namespace

RolloutSwitch LiveSwitch(const ServerFolder& folder) {
  const RolloutSwitch rollout = ParseRolloutSwitch(folder.Live("rollout.conf"));
  if (rollout.state == RolloutState::Unknown) {
    throw PackError("the live rollout.conf of " + folder.Path().string() +
                    " was not written by quillmoor-pack; nothing was changed");
  }
  return rollout;
}

RolloutSwitch ChangeRolloutSwitch(ServerFolder& folder, const RolloutSwitch& wanted, const std::string& haltNote) {
  const RolloutSwitch before = LiveSwitch(folder);
  if (before.state == RolloutState::None) {
    throw PackError("no rollout is published in " + folder.Path().string() + "; start one with rollout publish");
  }
  std::map<std::string, std::string> files;
  if (!haltNote.empty()) files[kWatchHaltFile] = haltNote;
  SwitchRollout(folder, wanted, files);
  return before;
}

std::vector<std::string> ReloadArguments(const std::filesystem::path& server) {
  return {"nginx", "-p", server.string() + "/", "-c", "conf/nginx.conf", "-e", "logs/error.log", "-s", "reload"};
}

void TellReload(const std::filesystem::path& server, const RolloutSwitch& rollout) {
  std::cout << "rollout: " << DescribeRollout(rollout) << "\nreload nginx now:";
  for (const std::string& argument : ReloadArguments(server)) std::cout << " " << argument;
  std::cout << "\n";
}

int RunRollout(const RolloutOptions& options) {
  if (options.action == "publish") return Publish(options);
  if (options.action == "watch") return WatchRollout(options);
  if (options.action == "status") {
    const ServerFolder folder(options.server, false);
    const RolloutSwitch rollout = LiveSwitch(folder);
    std::cout << "rollout: " << DescribeRollout(rollout) << "\n";
    const std::string note = folder.Live(kWatchHaltFile);
    if (rollout.state == RolloutState::Halted && !note.empty()) std::cout << note;
    return 0;
  }
  RolloutSwitch wanted;
  if (options.action == "halt") {
    wanted.state = RolloutState::Halted;
  } else {
    wanted.state = RolloutState::Rolling;
    if (!ParseShare(options.share, &wanted.shareHundredths)) {
      throw PackError("rollout share takes a number of percent above 0 and up to 100, with at most two decimals "
                      "(\"" + options.share + "\" is none); to stop the rollout, use rollout halt");
    }
  }
  ServerFolder folder(options.server, true);
  ChangeRolloutSwitch(folder, wanted);
  TellReload(options.server, wanted);
  return 0;
}
