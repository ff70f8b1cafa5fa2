// The blocking client socket, its connection and its stream, over the
// backend's SocketOps table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/bytes.h"
#include "platform/object.h"
#include "platform/socket_ops.h"

enum class TClientType : uint8_t { NonBlocking, Blocking };

class TClientSocket;

// The open connection of a client socket.
class TCustomWinSocket : public TObject {
 public:
  explicit TCustomWinSocket(TClientSocket* owner) : owner_(owner) {}
  // Sends all bytes in one send call; a failure closes the connection and
  // raises ESocketError. Returns the bytes sent.
  int SendText(const AnsiString& text);
  bool Connected() const { return handle_ != nullptr; }
  SocketHandle* Handle() const { return handle_; }

 private:
  friend class TClientSocket;
  TClientSocket* owner_;
  SocketHandle* handle_ = nullptr;
};

class TClientSocket : public TObject {
 public:
  explicit TClientSocket(TObject* owner) : owner_(owner), socket_(this) {}
  ~TClientSocket() override;

  TClientType ClientType = TClientType::NonBlocking;
  AnsiString Host;     // resolved by name when not empty
  AnsiString Address;  // dotted IPv4, used when Host is empty
  int Port = 0;        // used as 16 bits
  std::function<void(TObject* sender, TCustomWinSocket* socket)> OnConnect;

  bool Active() const { return active_; }
  // True: connect, then call OnConnect inside this call. Errors close the
  // connection, leave Active false and are raised again. False: close.
  void SetActive(bool active);
  TCustomWinSocket* Socket() { return &socket_; }

 private:
  void Close();
  TObject* owner_;
  TCustomWinSocket socket_;
  bool active_ = false;
};

// A stream bound to a blocking connection, with a timeout for each read.
class TWinSocketStream : public TObject {
 public:
  TWinSocketStream(TCustomWinSocket* socket, uint32_t timeoutMs);
  // True when the connection became readable within ms.
  bool WaitForData(uint32_t ms);
  // One receive of at most count bytes, waiting at most the timeout. Returns the
  // bytes received, 0 when the time ran out or the peer closed; raises
  // ESocketError on a receive error.
  int Read(void* buffer, int count);

 private:
  TCustomWinSocket* socket_;
  uint32_t timeoutMs_;
};
