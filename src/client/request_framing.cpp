#include "client/request_framing.h"

#include <string>

#include "build_settings.h"

namespace {
constexpr char kAcceptLine[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
constexpr char kKeepAliveLine[] = "Proxy-Connection: Keep-Alive\r\n";

void SendSignInLines(TCustomWinSocket* socket, const SignInLines& signIn) {
  if (signIn.keepAlive) socket->SendText(kKeepAliveLine);
  size_t from = 0;
  while (from < signIn.lines.size()) {
    const size_t end = signIn.lines.find("\r\n", from);
    const size_t next = end == AnsiString::npos ? signIn.lines.size() : end + 2;
    socket->SendText(signIn.lines.substr(from, next - from));
    from = next;
  }
}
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

void SendVersionCheckRequest(TCustomWinSocket* socket, const AnsiString& target, const SignInLines& signIn) {
  socket->SendText("POST " + EscapeTarget(target) + " HTTP/1.0" + "\r\n");
  socket->SendText("User-Agent: Test Agent\r\n");
  socket->SendText("Range: bytes=0-\r\n");
  socket->SendText("Keep-Alive: 300\r\n");
  socket->SendText(kAcceptLine);
  SendSignInLines(socket, signIn);
  socket->SendText("\r\n");
}

void SendDownloadRequest(TCustomWinSocket* socket, const AnsiString& target, uint64_t from, const AnsiString& ifRange,
                         const SignInLines& signIn) {
  socket->SendText("GET " + EscapeTarget(target) + " HTTP/1.0" + "\r\n");
  socket->SendText("Pragma: no-cache\r\n");
  if (!signIn.keepAlive) socket->SendText("Connection: close\r\n");
  socket->SendText("User-Agent: Test Agent\r\n");
  socket->SendText("Range: bytes=" + std::to_string(from) + "-\r\n");
  if (from > 0) socket->SendText("If-Range: " + ifRange + "\r\n");
  socket->SendText("Keep-Alive: 300\r\n");
  socket->SendText(kAcceptLine);
  SendSignInLines(socket, signIn);
  socket->SendText("\r\n");
}

void SendReportRequest(TCustomWinSocket* socket, const AnsiString& target, const SignInLines& signIn) {
  socket->SendText("POST " + EscapeTarget(target) + " HTTP/1.0\r\n" + "User-Agent: Test Agent\r\n" +
                   "Content-Length: 0\r\n" + (signIn.keepAlive ? kKeepAliveLine : "") + signIn.lines + "\r\n");
}
