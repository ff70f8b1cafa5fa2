#include "integration/fault_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qmtest {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds of the server's own waits, so that no test can hang on it.
constexpr int kRequestWaitMs = 10000;
constexpr int kGateWaitMs = 10000;
constexpr int kHoldOpenMs = 20000;
constexpr int kDrainMs = 5000;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int BoundSocket(uint16_t port, uint16_t* boundPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::string error = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("bind 127.0.0.1:" + std::to_string(port) + ": " + error);
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *boundPort = ntohs(address.sin_port);
  return fd;
}

}  // namespace

Reply& Reply::Write(std::string bytes) {
  steps_.push_back({Kind::Write, std::move(bytes), 0});
  return *this;
}
Reply& Reply::Pause(int ms) {
  steps_.push_back({Kind::Pause, {}, ms});
  return *this;
}
Reply& Reply::Gate(int number) {
  steps_.push_back({Kind::Gate, {}, number});
  return *this;
}
Reply& Reply::Reset() {
  steps_.push_back({Kind::Reset, {}, 0});
  return *this;
}
Reply& Reply::HoldOpen() {
  steps_.push_back({Kind::HoldOpen, {}, 0});
  return *this;
}

Reply& Reply::NextRequest() {
  steps_.push_back({Kind::NextRequest, {}, 0});
  return *this;
}
Reply Reply::CloseAtOnce() {
  Reply reply;
  reply.readsRequest_ = false;
  return reply;
}

Reply Reply::InShape(Shape shape) const {
  if (shape == Shape::AsWritten) return *this;
  Reply shaped = *this;
  shaped.steps_.clear();
  bool headSplit = false;
  for (const Step& step : steps_) {
    if (step.kind != Kind::Write) {
      shaped.steps_.push_back(step);
    } else if (shape == Shape::BytePerWrite) {
      for (char byte : step.bytes) shaped.Write(std::string(1, byte));
    } else {
      const size_t end = headSplit ? std::string::npos : step.bytes.find("\r\n\r\n");
      if (end == std::string::npos) {
        shaped.steps_.push_back(step);
        continue;
      }
      headSplit = true;
      shaped.Write(step.bytes.substr(0, end + 4)).Pause(200);
      if (end + 4 < step.bytes.size()) shaped.Write(step.bytes.substr(end + 4));
    }
  }
  return shaped;
}

const char* ShapeName(Reply::Shape shape) {
  switch (shape) {
    case Reply::Shape::AsWritten:
      return "AsWritten";
    case Reply::Shape::BytePerWrite:
      return "BytePerWrite";
    case Reply::Shape::HeadThenBody:
      return "HeadThenBody";
  }
  return "?";
}

FaultServer::FaultServer(uint16_t port) {
  listenFd_ = BoundSocket(port, &port_);
  if (::listen(listenFd_, 8) != 0 || ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("listen: " + std::string(std::strerror(errno)));
  }
  thread_ = std::thread([this] { Serve(); });
}

FaultServer::~FaultServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  (void)!::write(wakeFd_[1], "x", 1);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_[0]);
  ::close(wakeFd_[1]);
}

void FaultServer::SetReplies(std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_ = std::move(replies);
}

void FaultServer::OpenGate(int number) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    openGates_.push_back(number);
  }
  changed_.notify_all();
}

std::vector<std::string> FaultServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int FaultServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(requests_.size());
}

bool FaultServer::WaitConnectionEnded(int index, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(index) < ended_.size() && ended_[static_cast<size_t>(index)];
  });
}

bool FaultServer::WaitGate(int number) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(kGateWaitMs), [&] {
    if (stopping_) return true;
    for (int open : openGates_)
      if (open == number) return true;
    return false;
  }) && !stopping_;
}

void FaultServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each send leaves at once as segments of its own, as a script says.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    size_t index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = requests_.size();
      requests_.emplace_back();
      ended_.push_back(false);
    }
    const bool report = Handle(fd, index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!report) ended_[index] = true;
    }
    changed_.notify_all();
  }
}

bool FaultServer::Handle(int fd, size_t index) {
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!replies_.empty()) reply = replies_[std::min(index, replies_.size() - 1)];
  }

  bool report = false;  // an outcome report, recorded apart (below)
  auto record = [&](const char* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    (report ? reports_ : requests_)[index].append(bytes, size);
  };
  // Receives what has arrived within ms (or until the peer closes); records
  // it. False when the peer has closed, failed, or the server is stopping.
  auto receiveFor = [&](int ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, ms);
    if (ready <= 0) return ready == 0;
    if (fds[1].revents) return false;
    char buffer[8192];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    record(buffer, static_cast<size_t>(n));
    return true;
  };
  // True once this many requests' empty lines have arrived.
  auto requestsComplete = [&](size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t found = 0;
    for (size_t at = requests_[index].find("\r\n\r\n"); at != std::string::npos;
         at = requests_[index].find("\r\n\r\n", at + 4))
      ++found;
    return found >= count;
  };
  auto awaitRequests = [&](size_t count) {
    auto deadline = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
    while (!requestsComplete(count) && MillisecondsLeft(deadline) > 0 && receiveFor(MillisecondsLeft(deadline))) {
    }
    return requestsComplete(count);
  };
  // Waits ms without reading, unless the server is stopping.
  auto pause = [&](int ms) {
    pollfd wake{wakeFd_[0], POLLIN, 0};
    return ::poll(&wake, 1, ms) == 0;
  };
  // Keeps reading until the peer closes or the bound passes.
  auto drain = [&](int boundMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (MillisecondsLeft(deadline) > 0 && receiveFor(MillisecondsLeft(deadline))) {
    }
  };

  if (reply.ReadsRequest()) awaitRequests(1);
  size_t requestsAnswered = 1;
  // An outcome report leaves the script and the connections' count: it
  // gets the reports' own reply and is recorded apart.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string& request = requests_[index];
    if (request.starts_with("POST /download/sno/report?") ||
        request.starts_with("POST http://127.0.0.1/download/sno/report?")) {
      report = true;
      reports_.push_back(request);
      requests_.pop_back();
      ended_.pop_back();
      reply = reportReply_;
      index = reports_.size() - 1;
    }
  }

  bool aborted = false;
  for (const Reply::Step& step : reply.Steps()) {
    if (step.kind == Reply::Kind::Write) {
      // One send call; MSG_NOSIGNAL because a client that gave up may be gone.
      size_t sent = 0;
      while (sent < step.bytes.size()) {
        ssize_t n = ::send(fd, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
    } else if (step.kind == Reply::Kind::Pause) {
      if (!pause(step.value)) break;
    } else if (step.kind == Reply::Kind::Gate) {
      if (!WaitGate(step.value)) break;
    } else if (step.kind == Reply::Kind::Reset) {
      linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      aborted = true;
      break;
    } else if (step.kind == Reply::Kind::HoldOpen) {
      drain(kHoldOpenMs);
      break;
    } else if (step.kind == Reply::Kind::NextRequest) {
      if (!awaitRequests(++requestsAnswered)) break;
    }
  }

  if (!aborted) {
    // An orderly end: the client reads the end of the stream, and whatever
    // it still sends is recorded, not answered with a reset.
    ::shutdown(fd, SHUT_WR);
    drain(kDrainMs);
  }
  ::close(fd);
  return report;
}

void FaultServer::SetReportReply(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  reportReply_ = std::move(reply);
}

std::vector<std::string> FaultServer::Reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}

RefusingPort::RefusingPort(uint16_t port) { fd_ = BoundSocket(port, &port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace qmtest
