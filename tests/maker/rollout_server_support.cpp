#include "maker/rollout_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pack_tool_path.h"

namespace qmtest {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kToolBoundMs = 60000;
constexpr int kReloadBoundMs = 10000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
  out.close();
  ::chmod(path.c_str(), mode);
}

// The processes nginx's master has started: its workers.
std::set<pid_t> Children(pid_t pid) {
  std::set<pid_t> children;
  std::istringstream list(ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t child; list >> child;) children.insert(child);
  return children;
}

// One exchange over a new connection: the request's bytes out, the whole
// reply in, until the server closes.
std::string Exchange(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  timeval bound{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char block[8192];
    for (ssize_t got; (got = ::recv(fd, block, sizeof block, 0)) > 0;) reply.append(block, static_cast<size_t>(got));
  }
  ::close(fd);
  return reply;
}

std::string Body(const std::string& reply) {
  const size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace

RolloutServer::RolloutServer(uint16_t port, const ReleasePackages& current, const ReleasePackages& next,
                             const std::string& share)
    : port_(port), server_(folder_ / "server") {
  const std::string log = folder_ / "tool.log";
  if (RunCommand({"/bin/sh", std::string(QM_DEPLOY_DIR) + "/nginx/prepare-prefix.sh", server_, "--listen",
                  "127.0.0.1:" + std::to_string(port)},
                 log, kToolBoundMs) != 0) {
    throw std::runtime_error("prepare-prefix.sh failed: " + ReadFile(log));
  }
  // A copy of the tests' key: the tool records its last serial beside it.
  WriteFile(folder_ / "private.pem", ReadFile(std::string(QM_TEST_KEYS_DIR) + "/private.pem"), 0600);
  for (const auto& [name, bytes] : {std::pair{"current-legacy.DL", &current.legacyBytes},
                                    std::pair{"current-later.DL", &current.laterBytes},
                                    std::pair{"new-legacy.DL", &next.legacyBytes},
                                    std::pair{"new-later.DL", &next.laterBytes}}) {
    WriteFile(folder_ / name, *bytes);
  }
  publish_ = {"publish",
              "--key", folder_ / "private.pem",
              "--status", "0",
              "--current-legacy", current.legacyVersion + "=" + (folder_ / "current-legacy.DL"),
              "--current-later", current.laterVersion + "=" + (folder_ / "current-later.DL"),
              "--new-legacy", next.legacyVersion + "=" + (folder_ / "new-legacy.DL"),
              "--new-later", next.laterVersion + "=" + (folder_ / "new-later.DL")};
  std::vector<std::string> first = publish_;
  first.insert(first.end(), {"--share", share});
  RunTool(first);

  // In the foreground, with its master process, as a server runs it.
  nginx_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{FindProgram("nginx"), "-p", server_ + "/", "-c", "conf/nginx.conf", "-e",
                               "logs/error.log", "-g", "daemon off;"},
      folder_ / "console.log");
  if (!nginx_->WaitListening(port, 5000)) {
    throw std::runtime_error("nginx did not start: " + ReadFile(folder_ / "console.log") + ErrorLog());
  }
}

RolloutServer::~RolloutServer() = default;

void RolloutServer::RunTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{QM_PACK_TOOL_PATH, "rollout"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(server_);
  const std::string log = folder_ / "tool.log";
  if (RunCommand(command, log, kToolBoundMs) != 0) throw std::runtime_error("quillmoor-pack failed: " + ReadFile(log));
}

pid_t RolloutServer::MasterPid() const {
  const pid_t pid = static_cast<pid_t>(std::atol(ReadFile(server_ + "/logs/nginx.pid").c_str()));
  if (pid <= 0) throw std::runtime_error("nginx wrote no pid file");
  return pid;
}

void RolloutServer::Reload() {
  // The new configuration answers once every worker of the old one has
  // ended: they stop accepting at once and end after their exchanges.
  const pid_t master = MasterPid();
  const std::set<pid_t> before = Children(master);
  ::kill(master, SIGHUP);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReloadBoundMs);
  for (;;) {
    const std::set<pid_t> now = Children(master);
    bool oldLeft = false;
    for (pid_t pid : before) oldLeft = oldLeft || now.count(pid) != 0;
    if (!oldLeft && !now.empty()) return;
    if (Clock::now() >= deadline) throw std::runtime_error("nginx did not take the new configuration: " + ErrorLog());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RolloutServer::Rollout(const std::vector<std::string>& arguments) {
  RunTool(arguments);
  Reload();
}

void RolloutServer::PublishAgain() { Rollout(publish_); }

std::string RolloutServer::Check(const std::string& sid, const std::string& version) const {
  return VersionCheck(port_, sid, version);
}

std::string RolloutServer::LaterPackage() const { return PackageDownload(port_, "DW1007B.DL"); }

std::string VersionCheck(uint16_t port, const std::string& sid, const std::string& version) {
  return Body(Exchange(port, "POST /download/sno/?SID=" + sid + "&Ver=" + version + " HTTP/1.0\r\n\r\n"));
}

std::string PackageDownload(uint16_t port, const std::string& name) {
  return Body(Exchange(port, "GET /download/c007/" + name + " HTTP/1.0\r\nRange: bytes=0-\r\n\r\n"));
}

std::string RolloutServer::ErrorLog() const { return ReadFile(server_ + "/logs/error.log"); }
std::string RolloutServer::AccessLog() const { return ReadFile(server_ + "/logs/access.log"); }

std::string ReleaseOfReply(const std::string& reply, const ReleasePackages& current, const ReleasePackages& next) {
  const auto names = [&](const ReleasePackages& release) {
    return reply.rfind("ret=0####" + release.legacyVersion + "%%%%" + release.laterVersion + "!!!!\n", 0) == 0;
  };
  if (names(next)) return "new";
  if (names(current)) return "current";
  return reply.substr(0, 40);
}

}  // namespace qmtest
