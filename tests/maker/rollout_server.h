// nginx with the shipped configuration of deploy/nginx and a staged rollout
// published by the maker's tool, as a maker runs them: a master process
// whose configuration is reloaded (SIGHUP) after each rollout command.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "integration/peer_processes.h"
#include "support/host_files.h"

namespace qmtest {

// The packages of one release, one per group of systems.
struct ReleasePackages {
  std::string legacyVersion, laterVersion;
  std::string legacyBytes, laterBytes;
};

class RolloutServer {
 public:
  // Prepares the server folder with prepare-prefix.sh, listening on
  // 127.0.0.1:port, and publishes the rollout at this share (the tool's
  // --share) with a copy of the tests' key; then starts nginx.
  RolloutServer(uint16_t port, const ReleasePackages& current, const ReleasePackages& next, const std::string& share);
  ~RolloutServer();

  // quillmoor-pack rollout <arguments...> <server folder>, then a reload that
  // has taken effect when this returns.
  void Rollout(const std::vector<std::string>& arguments);
  // Signs both releases again (rollout publish without --share), then reloads.
  void PublishAgain();
  // A reload with nothing changed.
  void Reload();

  // The version check as the updater sends it; the reply's whole bytes.
  std::string Check(const std::string& sid, const std::string& version) const;
  // The later systems' package as the server serves it now.
  std::string LaterPackage() const;

  std::string ErrorLog() const;
  std::string AccessLog() const;
  const TempFolder& Folder() const { return folder_; }

 private:
  std::vector<std::string> PublishArguments() const;
  void RunTool(const std::vector<std::string>& arguments);
  pid_t MasterPid() const;

  TempFolder folder_{"rollout"};
  std::vector<std::string> publish_;
  uint16_t port_;
  std::string server_;
  std::unique_ptr<ChildProcess> nginx_;
};

// The version check as the updater sends it to 127.0.0.1:port; the reply's
// body.
std::string VersionCheck(uint16_t port, const std::string& sid, const std::string& version);
// A package (DW1006.DL or DW1007B.DL) as the updater downloads it from
// 127.0.0.1:port; the reply's body.
std::string PackageDownload(uint16_t port, const std::string& name);

// Which release a version reply names: "new", "current", or the reply's
// first 40 bytes when it is neither.
std::string ReleaseOfReply(const std::string& reply, const ReleasePackages& current, const ReleasePackages& next);

}  // namespace qmtest
