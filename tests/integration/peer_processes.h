// The real peers of the updater as child processes of a test: nginx with the
// maker's configuration from deploy/nginx, and tinyproxy as the user's proxy.
// Each runs in the foreground from a folder of the test, is waited for with a
// bound until it accepts connections, and is always stopped (and reaped) when
// its object goes away; it also dies with the test process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/host_files.h"

namespace qmtest {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with its output going to logPath.
  ChildProcess(const std::vector<std::string>& argv, const std::string& logPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True once 127.0.0.1:port accepts a connection; false when the process
  // ended first or timeoutMs passed.
  bool WaitListening(uint16_t port, int timeoutMs);
  // SIGTERM, then SIGKILL when it has not ended within a bound.
  void Stop();

 private:
  pid_t pid_ = -1;
};

// Runs a command to its end (bounded by timeoutMs); returns its exit status,
// or -1 when it could not run or had to be killed.
int RunCommand(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs);

// The first executable of this name on PATH or in the system folders.
std::string FindProgram(const std::string& name);

// nginx serving the update from a prefix made by deploy/nginx/prepare-prefix.sh.
class NginxServer {
 public:
  struct Versions {
    std::string status = "0";
    std::string legacyLatest = "1.00";
    std::string laterLatest = "1.00";
  };
  // Prepares the prefix with an unsigned reply of these versions; Start()
  // runs the server on 127.0.0.1:port.
  NginxServer(uint16_t port, const Versions& versions);
  // The same with a signed reply: the version reply's whole body.
  NginxServer(uint16_t port, const std::string& replyBody);
  // Puts a package into www/download/c007/.
  void PutPackage(const std::string& name, const std::string& bytes);
  // Adds header lines of about this many bytes in all to every reply, as a
  // gateway on the way may (nginx's add_header at the server's level).
  void AddHeaders(size_t bytes);
  void Start();
  // The access log as nginx wrote it (one line per request).
  std::string AccessLog() const;
  // True once the access log holds text. nginx logs a request after its
  // reply has left, so a client may have read the reply a moment earlier.
  bool WaitAccessLog(const std::string& text, int timeoutMs = 3000) const;
  std::string ErrorLog() const;
  const TempFolder& Prefix() const { return prefix_; }

 private:
  void Prepare(const std::vector<std::string>& replyOptions);
  TempFolder prefix_{"nginx"};
  uint16_t port_;
  std::unique_ptr<ChildProcess> process_;
};

// tinyproxy on 127.0.0.1:port with tests/integration/tinyproxy.conf.in.
class TinyProxy {
 public:
  explicit TinyProxy(uint16_t port);
  std::string Log() const;

 private:
  TempFolder folder_{"tinyproxy"};
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace qmtest
