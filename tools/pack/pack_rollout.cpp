// rollout: a staged rollout on deploy/nginx. `publish` signs the current and
// the new release with one serial and writes them, their packages and the
// switch into a server folder; `share` and `halt` rewrite the switch only,
// so they need neither the key nor the packages. Each is followed by a
// reload of nginx. rollout_config.h tells what every installation gets.
#include <sys/stat.h>

#include <iostream>

#include "pack_commands.h"
#include "release_signing.h"
#include "release_statements.h"
#include "rollout_config.h"
#include "whole_files.h"

namespace {

const char* const kGroupPackages[2] = {"DW1006.DL", "DW1007B.DL"};

std::filesystem::path ConfFolder(const RolloutOptions& options) { return options.server / "conf"; }

// The folder must be a server folder that deploy/nginx/prepare-prefix.sh made.
RolloutSwitch CheckServerFolder(const RolloutOptions& options) {
  const std::filesystem::path conf = ConfFolder(options);
  std::error_code error;
  if (!std::filesystem::exists(conf / "nginx.conf", error) || !std::filesystem::exists(conf / "rollout.conf", error)) {
    throw PackError(options.server.string() +
                    " is not a server folder with a rollout switch (conf/nginx.conf and conf/rollout.conf): "
                    "prepare it with deploy/nginx/prepare-prefix.sh first");
  }
  const RolloutSwitch rollout = ReadRolloutSwitch(conf);
  if (rollout.state == RolloutState::Unknown) {
    throw PackError((conf / "rollout.conf").string() + " was not written by quillmoor-pack; nothing was changed");
  }
  return rollout;
}

void WriteSwitch(const RolloutOptions& options, const RolloutSwitch& rollout) {
  ReplaceFile(ConfFolder(options) / "rollout.conf", RolloutSwitchConf(rollout));
  std::cout << "rollout: " << DescribeRollout(rollout) << "\n"
            << "reload nginx now: nginx -p " << options.server.string() << "/ -c conf/nginx.conf -e logs/error.log -s reload\n";
}

// nginx's workers run as an unprivileged user when started by root.
void MakeReadable(const std::filesystem::path& path, bool folder) {
  ::chmod(path.c_str(), folder ? 0755 : 0644);
}

void PutPackages(const RolloutOptions& options, const RolloutRelease& release, const std::string& legacy,
                 const std::string& later) {
  const std::filesystem::path releases = options.server / "www" / "releases";
  const std::filesystem::path folder = releases / release.Folder() / "download" / "c007";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw PackError("cannot make " + folder.string() + ": " + error.message());
  for (const std::filesystem::path& part : {releases, releases / release.Folder(), folder.parent_path(), folder})
    MakeReadable(part, true);
  const std::string* bytes[2] = {&legacy, &later};
  for (int group = 0; group < 2; ++group) {
    ReplaceFile(folder / kGroupPackages[group], *bytes[group]);
    MakeReadable(folder / kGroupPackages[group], false);
  }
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
  return RolloutRelease{statement.legacy.version, statement.later.version, VersionReplyBody(statement)};
}

int Publish(const RolloutOptions& options) {
  const RolloutSwitch before = CheckServerFolder(options);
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

  // Packages before the configuration that names them; the switch last.
  PutPackages(options, current, signed_.legacyPackages[0], signed_.laterPackages[0]);
  PutPackages(options, next, signed_.legacyPackages[1], signed_.laterPackages[1]);
  ReplaceFile(ConfFolder(options) / "rollout-releases.conf", RolloutReleasesConf(current, next, signed_.serial));
  ReplaceFile(ConfFolder(options) / "reply.conf", RolloutReplyConf());
  if (!signed_.serialNote.empty()) std::cerr << "quillmoor-pack: note: " << signed_.serialNote << "\n";
  std::cerr << "signed: both releases with serial " << signed_.serial << ", expires " << signed_.expires << " ("
            << signed_.days << " days from now); publish again before then\n";
  WriteSwitch(options, after);
  return 0;
}

}  // namespace

int RunRollout(const RolloutOptions& options) {
  if (options.action == "publish") return Publish(options);
  const RolloutSwitch before = CheckServerFolder(options);
  if (options.action == "status") {
    std::cout << "rollout: " << DescribeRollout(before) << "\n";
    return 0;
  }
  if (before.state == RolloutState::None) {
    throw PackError("no rollout is published in " + options.server.string() + "; start one with rollout publish");
  }
  RolloutSwitch after;
  if (options.action == "halt") {
    after.state = RolloutState::Halted;
  } else {
    after.state = RolloutState::Rolling;
    if (!ParseShare(options.share, &after.shareHundredths)) {
      throw PackError("rollout share takes a number of percent above 0 and up to 100, with at most two decimals "
                      "(\"" + options.share + "\" is none); to stop the rollout, use rollout halt");
    }
  }
  WriteSwitch(options, after);
  return 0;
}
