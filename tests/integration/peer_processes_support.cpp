#include "integration/peer_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/base64.h"
#include "release_signing.h"

namespace qmtest {

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// fork and exec; between them only calls that are safe in a child of a
// process with threads.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child dies with the test, even when the test crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    if (none >= 0) ::dup2(none, 0);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the child to end within ms; true when it has, with its status.
bool WaitEnded(pid_t pid, int ms, int* status) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid || done < 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Accepts(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

constexpr int kStartBoundMs = 5000;
// Squid reads its whole configuration and starts its helpers before it
// listens.
constexpr int kSquidStartBoundMs = 15000;
constexpr int kStopBoundMs = 3000;

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath)
    : pid_(Spawn(argv, logPath)) {}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::WaitListening(uint16_t port, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (Accepts(port)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // ended before it listened
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  int status = 0;
  ::kill(pid_, SIGTERM);
  if (!WaitEnded(pid_, kStopBoundMs, &status)) {
    ::kill(pid_, SIGKILL);
    WaitEnded(pid_, kStopBoundMs, &status);
  }
  pid_ = -1;
}

int RunCommand(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs) {
  pid_t pid = Spawn(argv, logPath);
  int status = 0;
  if (!WaitEnded(pid, timeoutMs, &status)) {
    ::kill(pid, SIGKILL);
    WaitEnded(pid, kStopBoundMs, &status);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/usr/bin:/sbin:/bin";
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(name + " not found (run scripts/setup.sh)");
}

NginxServer::NginxServer(uint16_t port, const Versions& versions) : port_(port) {
  Prepare({"--status", versions.status, "--legacy", versions.legacyLatest, "--later", versions.laterLatest});
}

NginxServer::NginxServer(uint16_t port, const std::string& replyBody) : port_(port) {
  // As a maker publishes: the tool's nginx form of the body, handed to the
  // prefix's preparation.
  const std::string reply = prefix_ / "reply.conf";
  WriteFile(reply, NginxReplyDirective(replyBody));
  Prepare({"--reply", reply});
}

void NginxServer::Prepare(const std::vector<std::string>& replyOptions) {
  const std::string log = prefix_ / "prepare.log";
  std::vector<std::string> command{"/bin/sh", std::string(QM_DEPLOY_DIR) + "/nginx/prepare-prefix.sh",
                                   prefix_.Path().string(), "--listen", "127.0.0.1:" + std::to_string(port_)};
  command.insert(command.end(), replyOptions.begin(), replyOptions.end());
  if (RunCommand(command, log, 10000) != 0) throw std::runtime_error("prepare-prefix.sh failed: " + ReadFile(log));
}

void NginxServer::PutPackage(const std::string& name, const std::string& bytes) {
  const std::string path = prefix_ / ("www/download/c007/" + name);
  WriteFile(path, bytes);
  ::chmod(path.c_str(), 0644);
}

void NginxServer::LimitRateAfter(size_t after, size_t bytesPerSecond) {
  const std::string listen = prefix_ / "conf/listen.conf";
  WriteFile(listen, ReadFile(listen) + "\n# A line that slows down after the first bytes.\nlimit_rate_after " +
                        std::to_string(after) + ";\nlimit_rate " + std::to_string(bytesPerSecond) + ";\n");
}

void NginxServer::AddHeaders(size_t bytes) {
  // Lines of 200 bytes, as a gateway's policy, trace and cookie headers come.
  std::string directives = "\n# Headers a gateway on the way adds.\n";
  constexpr size_t kLineBytes = 200;
  for (size_t line = 0; line * kLineBytes < bytes; ++line) {
    const std::string name = "X-Gateway-" + std::to_string(line);
    const size_t valueBytes = kLineBytes - name.size() - 4;  // ": " and CR LF
    directives += "add_header " + name + " \"" + std::string(valueBytes, 'g') + "\" always;\n";
  }
  const std::string listen = prefix_ / "conf/listen.conf";
  WriteFile(listen, ReadFile(listen) + directives);
}

void NginxServer::Start() {
  // In the foreground and as one process, so that the test owns it whole;
  // everything else is the maker's configuration as shipped.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{FindProgram("nginx"), "-p", prefix_.Path().string() + "/", "-c", "conf/nginx.conf",
                               "-e", "logs/error.log", "-g", "daemon off; master_process off;"},
      prefix_ / "logs/console.log");
  if (!process_->WaitListening(port_, kStartBoundMs)) {
    throw std::runtime_error("nginx did not start: " + ReadFile(prefix_ / "logs/console.log") + ErrorLog());
  }
}

std::string NginxServer::AccessLog() const { return ReadFile(prefix_ / "logs/access.log"); }
bool NginxServer::WaitAccessLog(const std::string& text, int timeoutMs) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (AccessLog().find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string NginxServer::ErrorLog() const { return ReadFile(prefix_ / "logs/error.log"); }

TinyProxy::TinyProxy(uint16_t port) {
  std::string config = ReadFile(std::string(QM_INTEGRATION_DIR) + "/tinyproxy.conf.in");
  auto replace = [&](const std::string& name, const std::string& value) {
    for (size_t at; (at = config.find(name)) != std::string::npos;) config.replace(at, name.size(), value);
  };
  replace("@PORT@", std::to_string(port));
  replace("@DIR@", folder_.Path().string());
  const std::string configPath = folder_ / "tinyproxy.conf";
  WriteFile(configPath, config);
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{FindProgram("tinyproxy"), "-d", "-c", configPath},
                                            folder_ / "console.log");
  if (!process_->WaitListening(port, kStartBoundMs)) {
    throw std::runtime_error("tinyproxy did not start: " + ReadFile(folder_ / "console.log") + Log());
  }
}

std::string TinyProxy::Log() const { return ReadFile(folder_ / "tinyproxy.log"); }

namespace {

// Squid's helpers are in Debian's library folder, not on PATH.
std::string SquidHelper(const std::string& name) {
  const std::string path = "/usr/lib/squid/" + name;
  if (::access(path.c_str(), X_OK) != 0) throw std::runtime_error(path + " not found (run scripts/setup.sh)");
  return path;
}

}  // namespace

SquidProxy::SquidProxy(uint16_t port) : SquidProxy(port, Options{}) {}

SquidProxy::SquidProxy(uint16_t port, const Options& options) : options_(options) {
  const std::string passwords = folder_ / "passwd";
  if (RunCommand({FindProgram("htpasswd"), "-b", "-c", "-m", passwords, options_.user, options_.password},
                 folder_ / "htpasswd.log", 10000) != 0) {
    throw std::runtime_error("htpasswd failed: " + ReadFile(folder_ / "htpasswd.log"));
  }
  std::string auth;
  if (options_.ntlm) {
    auth += "auth_param ntlm program " + SquidHelper("ntlm_fake_auth") + "\n";
    auth += "auth_param ntlm children 1\n";
  }
  auth += "auth_param basic program " + SquidHelper("basic_ncsa_auth") + " " + passwords + "\n";
  auth += "auth_param basic children 1\n";
  auth += "auth_param basic realm Quillmoor test proxy\n";
  auth += "auth_param basic credentialsttl 1 minute\n";

  // Squid refuses to work as root: under root it becomes the system's proxy
  // user, which must then own the folder it writes its logs into.
  std::string user;
  if (::geteuid() == 0) {
    const passwd* entry = ::getpwnam("proxy");
    if (!entry) throw std::runtime_error("no user \"proxy\" for Squid (run scripts/setup.sh)");
    user = entry->pw_name;
    for (const std::string& path : {folder_.Path().string(), passwords}) {
      if (::chown(path.c_str(), entry->pw_uid, entry->pw_gid) != 0) throw std::runtime_error("cannot chown " + path);
    }
  } else {
    const passwd* entry = ::getpwuid(::geteuid());
    user = entry ? entry->pw_name : "nobody";
  }

  std::string config = ReadFile(std::string(QM_INTEGRATION_DIR) + "/squid.conf.in");
  auto replace = [&](const std::string& name, const std::string& value) {
    for (size_t at; (at = config.find(name)) != std::string::npos;) config.replace(at, name.size(), value);
  };
  replace("@PORT@", std::to_string(port));
  replace("@DIR@", folder_.Path().string());
  replace("@USER@", user);
  replace("@AUTH@", options_.signIn ? auth : std::string());
  replace("@ACCESS@", options_.signIn ? "acl authenticated proxy_auth REQUIRED\nhttp_access deny !loopback\n"
                                        "http_access allow authenticated\nhttp_access deny all"
                                      : "http_access allow loopback\nhttp_access deny all");
  const std::string configPath = folder_ / "squid.conf";
  WriteFile(configPath, config);
  // -N: in the foreground as one process, so that the test owns it whole.
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{FindProgram("squid"), "-N", "-f", configPath},
                                            folder_ / "console.log");
  if (!process_->WaitListening(port, kSquidStartBoundMs)) {
    throw std::runtime_error("squid did not start: " + ReadFile(folder_ / "console.log") + CacheLog());
  }
}

SquidProxy::~SquidProxy() {
  // Stopped before its folder goes.
  process_.reset();
}

std::string ProxyBasicAuthorizationLine(const std::string& user, const std::string& password) {
  return "Proxy-Authorization: Basic " + Base64Encode(user + ":" + password) + "\r\n";
}

std::string SquidProxy::AccessLog() const { return ReadFile(folder_ / "access.log"); }
std::string SquidProxy::CacheLog() const { return ReadFile(folder_ / "cache.log"); }

bool SquidProxy::WaitAccessLog(const std::string& text, int timeoutMs) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (AccessLog().find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ExchangeWith(uint16_t port, const std::string& request, int timeoutMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string reply;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

}  // namespace qmtest
