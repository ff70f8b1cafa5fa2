// The commands of quillmoor-pack. Each returns the exit status or throws
// PackError with a message for the maker when the input is unusable.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackOptions {
  bool legacy = false;          // --legacy; --later otherwise
  std::filesystem::path input;  // the folder (build) or the package (list, unpack)
  std::filesystem::path output;
  bool flat = false;  // unpack: every entry into one folder, as the updater does
};

// keygen and reply: the options of the signing commands.
struct SigningOptions {
  std::filesystem::path output;  // keygen: the folder; reply: the file (stdout when empty)
  std::filesystem::path key;     // reply: the private key
  std::string status;            // reply: the status text
  std::string legacy;            // reply: VERSION=PACKAGE of legacy systems
  std::string later;             // reply: VERSION=PACKAGE of later systems
  std::string serial;            // reply: empty for the current time
  bool serialAhead = false;      // reply: a serial more than a day ahead of the clock is meant
  std::string expires;           // reply: days; empty for the default
  bool nginx = false;            // reply: as an nginx directive
};

// Makes the maker's key pair: private.pem and public.pem in a new folder.
int RunKeygen(const SigningOptions& options);
// Prints (or writes) the signed body of the version reply.
int RunReply(const SigningOptions& options);

// rollout: a staged rollout in a server folder of deploy/nginx.
struct RolloutOptions {
  std::string action;              // publish, share, halt, status or watch
  std::filesystem::path server;    // the server folder (nginx's prefix)
  std::string share;               // publish (optional) and share: percent
  std::filesystem::path key;       // publish: the private key
  std::string status;              // publish: the status of both releases
  std::string currentLegacy, currentLater, newLegacy, newLater;  // publish: VERSION=PACKAGE
  std::string serial;              // publish: empty for the current time
  bool serialAhead = false;
  std::string expires;             // publish: days; empty for the default
  std::string maxFailed;           // watch: percent of the installations reporting
  std::string minReports;          // watch: installations reporting before a group is judged
  std::vector<std::filesystem::path> logs;  // watch: empty for the server folder's own
  bool reload = false;             // watch: reload nginx after a halt
};
int RunRollout(const RolloutOptions& options);
// rollout watch (pack_rollout_watch.cpp).
int WatchRollout(const RolloutOptions& options);

// What the rollout commands share. The live switch of a server folder;
// throws PackError when its rollout.conf was not written by this tool.
class ServerFolder;
struct RolloutSwitch;
RolloutSwitch LiveSwitch(const ServerFolder& folder);
// Sets the switch of the rollout published in the folder, opened for a
// change (rolling at a share, or halted) in one step: a new state of the
// folder, switched to with one rename. rollout share and halt call it, and
// rollout watch, which gives the note of its halt (kept in that state only).
// Returns the switch it replaced; throws PackError (nothing changed) when
// the folder has no rollout or cannot be switched.
RolloutSwitch ChangeRolloutSwitch(ServerFolder& folder, const RolloutSwitch& wanted, const std::string& haltNote = "");
// The command that reloads the nginx of a server folder, as its arguments.
std::vector<std::string> ReloadArguments(const std::filesystem::path& server);
// Tells the switch now and the command that makes nginx serve it.
void TellReload(const std::filesystem::path& server, const RolloutSwitch& rollout);

// stats: the adoption figures from access logs.
struct StatsOptions {
  std::vector<std::filesystem::path> logs;
  std::filesystem::path chart;  // empty: no chart
  size_t versions = 12;         // versions shown by name in the table
  bool tabSeparated = false;
  int activeDays = 7;           // the adoption's window
};
int RunStats(const StatsOptions& options);

// Encodes an installation-like folder into a package.
int RunBuild(const PackOptions& options);
// Prints the package's entries in order.
int RunList(const PackOptions& options);
// Writes the package's entries into a new or empty folder.
int RunUnpack(const PackOptions& options);
