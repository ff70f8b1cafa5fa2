#include "platform/socket.h"

#include <string>

namespace {

[[noreturn]] void RaiseSocketError(const std::string& what, const std::string& api) {
  throw ESocketError("Socket error: " + (what.empty() ? std::string("failure") : what) + ", on API '" +
                     api + "'");
}

}  // namespace

int TCustomWinSocket::SendText(const AnsiString& text) {
  if (!handle_) RaiseSocketError("not connected", "send");
  std::string error;
  if (!Sockets().send(handle_, text.data(), text.size(), &error)) {
    owner_->SetActive(false);
    RaiseSocketError(error, "send");
  }
  return static_cast<int>(text.size());
}

TClientSocket::~TClientSocket() { Close(); }

void TClientSocket::Close() {
  if (socket_.handle_) {
    Sockets().close(socket_.handle_);
    socket_.handle_ = nullptr;
  }
  active_ = false;
}

void TClientSocket::SetActive(bool active) {
  if (!active) {
    Close();
    return;
  }
  if (active_) return;

  uint32_t address = INADDR_NONE_VALUE;
  if (!Host.empty()) {
    if (!Sockets().hostByName(Host, &address)) RaiseSocketError("host not found: " + Host, "gethostbyname");
  } else if (!Address.empty()) {
    address = Sockets().inetAddr(Address);
    if (address == INADDR_NONE_VALUE) RaiseSocketError("bad address: " + Address, "inet_addr");
  } else {
    RaiseSocketError("no address", "connect");
  }

  std::string error;
  SocketHandle* handle = Sockets().connect(address, static_cast<uint16_t>(Port & 0xFFFF), &error);
  if (!handle) RaiseSocketError(error, "connect");
  socket_.handle_ = handle;
  active_ = true;

  if (OnConnect) {
    try {
      OnConnect(this, &socket_);
    } catch (...) {
      Close();  // the connection never outlives an error of the handler
      throw;
    }
  }
}

TWinSocketStream::TWinSocketStream(TCustomWinSocket* socket, uint32_t timeoutMs)
    : socket_(socket), timeoutMs_(timeoutMs) {}

bool TWinSocketStream::WaitForData(uint32_t ms) {
  if (!socket_->Connected()) return false;
  return Sockets().waitReadable(socket_->Handle(), ms) > 0;
}

int TWinSocketStream::Read(void* buffer, int count) {
  if (!socket_->Connected() || count <= 0) return 0;
  int ready = Sockets().waitReadable(socket_->Handle(), timeoutMs_);
  if (ready == 0) return 0;  // the time ran out
  std::string error;
  if (ready < 0) RaiseSocketError("wait failed", "select");
  int received = Sockets().receive(socket_->Handle(), static_cast<char*>(buffer),
                                   static_cast<size_t>(count), &error);
  if (received < 0) RaiseSocketError(error, "recv");
  return received;
}
