// The nginx configuration of a staged rollout, as deploy/nginx includes it:
// files of a state of the server folder (server_folder.h), each command
// making a new state. Every choice is made by nginx itself, without code on
// the server:
//
//   rollout.conf           the switch (http level): the share, rolling or
//                          halted; new with every rollout command
//   rollout-releases.conf  the two signed replies, the versions that tell
//                          which release an installation has, and each
//                          release's package folder; new with `rollout
//                          publish` only (it needs the key), carried over
//                          by the others
//   reply.conf             the version check's answer: the reply the
//                          switch chose
//   www/releases/<name>/download/c007/   each release's packages
//                                        (release_folders.h)
//
// The package requests carry nothing of the installation, so one release's
// packages are served at a time: the new release's while rolling out, the
// current release's once halted. Hence the answers:
//
//   the installation reports      rolling out                halted
//   a version of the new release  new (up to date)           new (up to date)
//   a version of the current one  new inside the share,      current (up to date)
//                                 else current (up to date)
//   any other version             new                        current
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The first line of rollout.conf tells the state, so that every command
// (and a maker reading the file) knows it without parsing nginx syntax.
enum class RolloutState { None, Rolling, Halted, Unknown };

struct RolloutSwitch {
  RolloutState state = RolloutState::None;
  uint32_t shareHundredths = 0;  // of a percent, 1 to 10000, while rolling
};

// A share as the maker writes it: a number of percent above 0 and up to 100
// with at most two decimals, an optional "%" after it ("5", "12.5%").
bool ParseShare(const std::string& text, uint32_t* hundredths);
// The share as a number of percent without trailing zeros: "5", "12.5".
std::string ShareText(uint32_t hundredths);

// A version in a rollout must be matched in the query and name a folder:
// letters, digits, ".", "_" and "-" only.
bool IsRolloutVersion(const std::string& version);

struct RolloutRelease {
  std::string legacyVersion;
  std::string laterVersion;
  std::string body;    // the version reply's whole body, signed
  std::string folder;  // its packages' folder below www/releases/
};

// rollout-releases.conf for these two releases. Its first line names their
// versions for the commands that read them, without parsing nginx syntax:
//   # quillmoor-releases: current 1.10 2.10 new 1.20 2.20
std::string RolloutReleasesConf(const RolloutRelease& current, const RolloutRelease& next, uint32_t serial);

struct RolloutVersions {
  std::string current[2];  // legacy, later
  std::string next[2];
};
// The versions that line names; false when the text has none (a folder
// published before it was written: publish again, which keeps the switch).
bool ParseRolloutVersions(const std::string& releasesConf, RolloutVersions* versions);

// The state file in which rollout watch says why it halted the rollout:
// only a state whose switch the watch made has it.
constexpr char kWatchHaltFile[] = "rollout-watch-halt.txt";
// rollout.conf for the switch of a rollout, in the state whose folder (as
// nginx.conf's includes name it, "states/8/") holds its rollout-releases.conf.
std::string RolloutSwitchConf(const RolloutSwitch& rollout, const std::string& stateFolder);
// reply.conf while a rollout is published.
std::string RolloutReplyConf();

// The state that rollout.conf's text records.
RolloutSwitch ParseRolloutSwitch(const std::string& rolloutConf);
// The same from <confFolder>/rollout.conf; None when the file is missing.
RolloutSwitch ReadRolloutSwitch(const std::filesystem::path& confFolder);
// How the state reads for the maker: "rolling out to 25 % of installations".
std::string DescribeRollout(const RolloutSwitch& rollout);
