#include "client/request_framing.h"

#include "build_settings.h"

namespace {
constexpr char kAcceptLine[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
}

AnsiString RequestTarget(const TClientSocket& socket, const AnsiString& path) {
  if (socket.Host == kUpdateServerHost) return path;
  return AnsiString("http://") + kUpdateServerHost + path;
}

void SendVersionCheckRequest(TCustomWinSocket* socket, const AnsiString& target) {
  socket->SendText("POST " + target + " HTTP/1.0" + "\r\n");
  socket->SendText("User-Agent: Test Agent\r\n");
  socket->SendText("Range: bytes=0-\r\n");
  socket->SendText("Keep-Alive: 300\r\n");
  socket->SendText(kAcceptLine);
  socket->SendText("\r\n");
}

void SendDownloadRequest(TCustomWinSocket* socket, const AnsiString& target) {
  socket->SendText("GET " + target + " HTTP/1.0" + "\r\n");
  socket->SendText("Pragma: no-cache\r\n");
  socket->SendText("Connection: close\r\n");
  socket->SendText("User-Agent: Test Agent\r\n");
  socket->SendText("Range: bytes=0-\r\n");
  socket->SendText("Keep-Alive: 300\r\n");
  socket->SendText(kAcceptLine);
  socket->SendText("\r\n");
}
