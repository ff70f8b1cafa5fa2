// The network calls of a backend in one table: name resolution and blocking
// TCP. Addresses are IPv4 in network byte order packed in a uint32_t.
#pragma once

#include <cstdint>
#include <string>

struct SocketHandle;  // opaque, owned by the backend

constexpr uint32_t INADDR_NONE_VALUE = 0xFFFFFFFFu;

struct SocketOps {
  // gethostbyname: first address of the entry; false when none is found.
  bool (*hostByName)(const std::string& name, uint32_t* address);
  // inet_addr: the address of a dotted text, INADDR_NONE_VALUE when it is not one.
  uint32_t (*inetAddr)(const std::string& text);
  // gethostbyaddr: first address of the entry found for the address.
  bool (*hostByAddr)(uint32_t address, uint32_t* first);
  std::string (*inetNtoa)(uint32_t address);
  // Blocking connect; nullptr on failure with the system's error text in *error.
  SocketHandle* (*connect)(uint32_t address, uint16_t port, std::string* error);
  // Sends all bytes; false on failure.
  bool (*send)(SocketHandle* socket, const char* data, size_t size, std::string* error);
  // 1 readable (data, peer closed or error pending), 0 time passed, -1 error.
  int (*waitReadable)(SocketHandle* socket, uint32_t ms);
  // One receive of at most size bytes: bytes received, 0 on close, -1 on error.
  int (*receive)(SocketHandle* socket, char* buffer, size_t size, std::string* error);
  void (*close)(SocketHandle* socket);
};

SocketOps& Sockets();
