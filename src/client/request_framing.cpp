#include "client/request_framing.h"

#include <string>

#include "build_settings.h"

namespace {
constexpr char kAcceptLine[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
}

AnsiString RequestTarget(const TClientSocket& socket, const AnsiString& path) {
  if (socket.Host == kUpdateServerHost) return path;
  return AnsiString("http://") + kUpdateServerHost + path;
}

AnsiString EscapeTarget(const AnsiString& target) {
  static const char kHex[] = "0123456789ABCDEF";
  AnsiString escaped;
  escaped.reserve(target.size());
  for (char byte : target) {
    const auto value = static_cast<unsigned char>(byte);
    if (value <= 0x20 || value == 0x7F) {
      escaped += '%';
      escaped += kHex[value >> 4];
      escaped += kHex[value & 0x0F];
    } else {
      escaped += byte;
    }
  }
  return escaped;
}

void SendVersionCheckRequest(TCustomWinSocket* socket, const AnsiString& target) {
  socket->SendText("POST " + EscapeTarget(target) + " HTTP/1.0" + "\r\n");
  socket->SendText("User-Agent: Test Agent\r\n");
  socket->SendText("Range: bytes=0-\r\n");
  socket->SendText("Keep-Alive: 300\r\n");
  socket->SendText(kAcceptLine);
  socket->SendText("\r\n");
}

void SendDownloadRequest(TCustomWinSocket* socket, const AnsiString& target, uint64_t from, const AnsiString& ifRange) {
  socket->SendText("GET " + EscapeTarget(target) + " HTTP/1.0" + "\r\n");
  socket->SendText("Pragma: no-cache\r\n");
  socket->SendText("Connection: close\r\n");
  socket->SendText("User-Agent: Test Agent\r\n");
  socket->SendText("Range: bytes=" + std::to_string(from) + "-\r\n");
  if (from > 0) socket->SendText("If-Range: " + ifRange + "\r\n");
  socket->SendText("Keep-Alive: 300\r\n");
  socket->SendText(kAcceptLine);
  socket->SendText("\r\n");
}

void SendReportRequest(TCustomWinSocket* socket, const AnsiString& target) {
  socket->SendText("POST " + EscapeTarget(target) + " HTTP/1.0\r\n" + "User-Agent: Test Agent\r\n" +
                   "Content-Length: 0\r\n" + "\r\n");
}
