#include "client/outcome_report.h"

#include <string>

#include "client/proxy_sign_in.h"
#include "client/request_framing.h"
#include "client/server_connection.h"
#include "client/update_paths.h"
#include "config/waits.h"
#include "platform/system.h"

namespace {

// The reply is read only so that the server has the request before the
// connection closes; its first bytes are all that is taken.
constexpr int kReplyRoom = 512;

// Every byte but the unreserved letters, digits and "-._~" as %XX: a value
// never ends the line, splits the query or adds a parameter.
AnsiString Encoded(const AnsiString& value) {
  static const char kHex[] = "0123456789ABCDEF";
  AnsiString encoded;
  for (char byte : value) {
    const auto c = static_cast<unsigned char>(byte);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += byte;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

uint32_t MsLeft(uint64_t deadline) {
  const uint64_t now = System().tickCountMs();
  return now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
}

}  // namespace

AnsiString OutcomeReportPath(const OutcomeReport& report) {
  return AnsiString("/download/") + kProductCode + "/report?SID=" + Encoded(report.sid) +
         "&From=" + Encoded(report.from) + "&To=" + Encoded(report.to) +
         "&Group=" + (report.legacy ? "legacy" : "later") + "&Outcome=" + std::to_string(report.outcome) +
         "&Run=" + (report.resumed ? "resumed" : "update");
}

void SendOutcomeReport(ServerConnection& connection, const OutcomeReport& report) {
  if (!connection.ClientSocket) return;
  TClientSocket& socket = *connection.ClientSocket;
  const AnsiString host = socket.Host, address = socket.Address;
  const int port = socket.Port;
  const AnsiString path = OutcomeReportPath(report);
  const uint64_t deadline = System().tickCountMs() + CurrentWaits().reportMs;
  try {
    ExchangeWithFallback(connection, [&](TCustomWinSocket* opened) {
      if (MsLeft(deadline) == 0) return true;  // the first attempt took the time
      // A failure to send lets the fallback try the server directly; once the
      // request has left, whatever comes back ends the report.
      const AnsiString target = RequestTarget(socket, path);
      if (!SendSignedIn(connection, opened,
                        [&](const SignInLines& signIn) { SendReportRequest(opened, target, signIn); }))
        return true;
      try {
        TWinSocketStream stream(opened, MsLeft(deadline));
        char reply[kReplyRoom];
        stream.Read(reply, kReplyRoom);
      } catch (const std::exception&) {
        // A reset after the request: nothing to do about it.
      }
      return true;
    });
  } catch (...) {
    // The report never changes what the update came to.
  }
  try {
    socket.SetActive(false);
  } catch (...) {
  }
  socket.Host = host;
  socket.Address = address;
  socket.Port = port;
}
