// Name resolution and blocking TCP on Windows Sockets.
#include <algorithm>
#include <climits>

#include "platform/win32/windows_headers.h"

struct SocketHandle {
  SOCKET s;
};

namespace {

// The library is started once, at the first use of any socket operation, and
// stays started for the life of the process.
void EnsureStarted() {
  static bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }();
  (void)started;
}

// The system's text for a socket error, in the system's ANSI code page; the
// number when the system has no text for it.
std::string ErrorText(int code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text) result.assign(text, length);
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' '))
    result.pop_back();
  if (result.empty()) result = std::to_string(code);
  return result;
}

void SetError(std::string* error) {
  int code = WSAGetLastError();
  if (error) *error = ErrorText(code);
}

bool FirstAddress(const hostent* entry, uint32_t* address) {
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
      !entry->h_addr_list[0])
    return false;
  std::copy_n(entry->h_addr_list[0], 4, reinterpret_cast<char*>(address));
  return true;
}

bool HostByName(const std::string& name, uint32_t* address) {
  EnsureStarted();
  return FirstAddress(gethostbyname(name.c_str()), address);
}

uint32_t InetAddr(const std::string& text) {
  EnsureStarted();
  return static_cast<uint32_t>(inet_addr(text.c_str()));
}

bool HostByAddr(uint32_t address, uint32_t* first) {
  EnsureStarted();
  return FirstAddress(gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET), first);
}

std::string InetNtoa(uint32_t address) {
  EnsureStarted();
  in_addr in{};
  in.s_addr = address;
  const char* text = inet_ntoa(in);
  return text ? std::string(text) : std::string();
}

SocketHandle* Connect(uint32_t address, uint16_t port, std::string* error) {
  EnsureStarted();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    SetError(error);
    return nullptr;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
    SetError(error);
    closesocket(s);
    return nullptr;
  }
  return new SocketHandle{s};
}

bool Send(SocketHandle* socket, const char* data, size_t size, std::string* error) {
  if (!socket) return false;
  while (size > 0) {
    int piece = static_cast<int>(std::min<size_t>(size, INT_MAX));
    int sent = send(socket->s, data, piece, 0);
    if (sent == SOCKET_ERROR) {
      SetError(error);
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

int WaitReadable(SocketHandle* socket, uint32_t ms) {
  if (!socket) return -1;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket->s, &readable);
  timeval wait{};
  wait.tv_sec = static_cast<long>(ms / 1000);
  wait.tv_usec = static_cast<long>((ms % 1000) * 1000);
  int ready = select(0, &readable, nullptr, nullptr, &wait);
  if (ready == SOCKET_ERROR) return -1;
  return ready > 0 ? 1 : 0;
}

int Receive(SocketHandle* socket, char* buffer, size_t size, std::string* error) {
  if (!socket) return -1;
  int piece = static_cast<int>(std::min<size_t>(size, INT_MAX));
  int got = recv(socket->s, buffer, piece, 0);
  if (got == SOCKET_ERROR) {
    SetError(error);
    return -1;
  }
  return got;
}

void Close(SocketHandle* socket) {
  if (!socket) return;
  closesocket(socket->s);
  delete socket;
}

}  // namespace

SocketOps& Sockets() {
  static SocketOps ops{&HostByName, &InetAddr,     &HostByAddr, &InetNtoa, &Connect,
                       &Send,       &WaitReadable, &Receive,    &Close};
  return ops;
}
