// The real peers of the updater as child processes of a test: nginx with the
// maker's configuration from deploy/nginx, and tinyproxy and Squid as the
// user's proxy.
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
  // Each reply's first `after` bytes go at once, the rest at `bytesPerSecond`
  // (nginx's limit_rate_after and limit_rate).
  void LimitRateAfter(size_t after, size_t bytesPerSecond);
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

// Squid on 127.0.0.1:port with tests/integration/squid.conf.in, as the proxy
// of a company that wants to know who asks: it forwards nothing before the
// user has proved who they are. It offers Basic, checked by Squid's
// basic_ncsa_auth against a password file made by htpasswd, and, with ntlm,
// NTLM first, through Squid's test helper ntlm_fake_auth (which takes any
// NTLM credentials). Under root Squid works as the system's proxy user in
// the test's folder.
class SquidProxy {
 public:
  struct Options {
    bool signIn = true;  // false: loopback's requests are forwarded as they come
    bool ntlm = false;
    std::string user = "quill";
    std::string password = "moor-7Qx";
  };
  explicit SquidProxy(uint16_t port);
  SquidProxy(uint16_t port, const Options& options);
  ~SquidProxy();
  SquidProxy(const SquidProxy&) = delete;
  SquidProxy& operator=(const SquidProxy&) = delete;

  const Options& Credentials() const { return options_; }
  // One line per request, as Squid's own log format writes them.
  std::string AccessLog() const;
  std::string CacheLog() const;
  // True once the access log holds text (Squid writes a line after the reply).
  bool WaitAccessLog(const std::string& text, int timeoutMs = 3000) const;

 private:
  TempFolder folder_{"squid"};
  Options options_;
  std::unique_ptr<ChildProcess> process_;
};

// "Proxy-Authorization: Basic <base64 of user:password>" with its CR LF.
std::string ProxyBasicAuthorizationLine(const std::string& user, const std::string& password);

// The bytes a peer on 127.0.0.1:port sends back for request, up to its
// close; bounded by timeoutMs. Throws when it cannot connect.
std::string ExchangeWith(uint16_t port, const std::string& request, int timeoutMs = 5000);

}  // namespace qmtest
