#include "platform/socket_ops.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "fake_windows/socket_ops.h"

struct SocketHandle {
  int fd;
};

namespace fake_windows {
namespace {

std::string ErrorText(int error) { return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")"; }

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool OpHostByName(const std::string& name, uint32_t* address) {
  std::string lookup = name;
  if (lookup.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return false;
    lookup = host;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  if (::getaddrinfo(lookup.c_str(), nullptr, &hints, &results) != 0 || !results) return false;
  *address = reinterpret_cast<sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(results);
  return true;
}

uint32_t OpInetAddr(const std::string& text) {
  if (text.find('\0') != std::string::npos) return INADDR_NONE_VALUE;
  return ::inet_addr(text.c_str());
}

// The address of the entry found for the reverse lookup, which is the
// address looked up.
bool OpHostByAddr(uint32_t address, uint32_t* first) {
  in_addr in{};
  in.s_addr = address;
  hostent entry{};
  hostent* found = nullptr;
  std::vector<char> buffer(8192);
  int error = 0;
  while (::gethostbyaddr_r(&in, sizeof in, AF_INET, &entry, buffer.data(), buffer.size(), &found, &error) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found || found->h_addrtype != AF_INET || !found->h_addr_list || !found->h_addr_list[0]) return false;
  std::memcpy(first, found->h_addr_list[0], sizeof *first);
  return true;
}

std::string OpInetNtoa(uint32_t address) {
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

SocketHandle* OpConnect(uint32_t address, uint16_t port, std::string* error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = ErrorText(errno);
    return nullptr;
  }
#ifdef SO_NOSIGPIPE
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    int failure = errno;
    if (failure == EINTR) {
      // The connect goes on in the background; wait for its outcome.
      pollfd watch{fd, POLLOUT, 0};
      while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
      }
      socklen_t length = sizeof failure;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
    }
    if (failure != 0) {
      ::close(fd);
      if (error) *error = ErrorText(failure);
      return nullptr;
    }
  }
  return new SocketHandle{fd};
}

bool OpSend(SocketHandle* socket, const char* data, size_t size, std::string* error) {
  if (!socket) return false;
  while (size > 0) {
#ifdef MSG_NOSIGNAL
    ssize_t sent = ::send(socket->fd, data, size, MSG_NOSIGNAL);
#else
    ssize_t sent = ::send(socket->fd, data, size, 0);
#endif
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (error) *error = ErrorText(errno);
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

int OpWaitReadable(SocketHandle* socket, uint32_t ms) {
  if (!socket) return -1;
  uint64_t deadline = MonotonicMs() + ms;
  for (;;) {
    uint64_t now = MonotonicMs();
    uint64_t left = now >= deadline ? 0 : deadline - now;
    pollfd watch{socket->fd, POLLIN, 0};
    int ready = ::poll(&watch, 1, static_cast<int>(left > INT_MAX ? INT_MAX : left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) {
      if (left > INT_MAX) continue;  // a bound longer than one poll can wait
      return 0;
    }
    if (watch.revents & POLLNVAL) return -1;
    return 1;  // data, the peer's close (POLLHUP) or a pending error (POLLERR)
  }
}

int OpReceive(SocketHandle* socket, char* buffer, size_t size, std::string* error) {
  if (!socket) return -1;
  if (size > INT_MAX) size = INT_MAX;
  for (;;) {
    ssize_t got = ::recv(socket->fd, buffer, size, 0);
    if (got >= 0) return static_cast<int>(got);
    if (errno == EINTR) continue;
    if (error) *error = ErrorText(errno);
    return -1;
  }
}

void OpClose(SocketHandle* socket) {
  if (!socket) return;
  ::close(socket->fd);
  delete socket;
}

SocketOps DefaultOps() {
  return SocketOps{OpHostByName, OpInetAddr, OpHostByAddr, OpInetNtoa, OpConnect,
                   OpSend,       OpWaitReadable, OpReceive, OpClose};
}

}  // namespace

void RestoreSocketOps() { Sockets() = DefaultOps(); }

}  // namespace fake_windows

SocketOps& Sockets() {
  static SocketOps ops = fake_windows::DefaultOps();
  return ops;
}
