// Requests that sign in to a proxy. The exchanges stay those of HTTP/1.0,
// one connection each, closed after its reply. Basic sends its line with
// every request, and so does Negotiate with its first token, which with a
// Kerberos ticket is the whole proof. NTLM signs in a connection, not a
// request: on each new connection the request goes first with the package's
// first token and asks the proxy to keep the connection open, the proxy's
// challenge is read to the end of its body, and the request goes again on
// the same connection with the answer to it, framed as always (the
// download's "Connection: close" included): the reply to that one is the
// server's, and the connection ends with it as the exchange expects.
#pragma once

#include <functional>
#include <vector>

#include "context/update_context.h"
#include "platform/bytes.h"
#include "platform/socket.h"

// A scheme a 407 offers, in the proxy's order.
struct ProxyOffer {
  enum class Scheme : uint8_t { kNegotiate, kNtlm, kBasic, kOther };
  Scheme scheme = Scheme::kOther;
  AnsiString data;  // what follows the scheme's name: a token, or Basic's realm="..."
};

// The Proxy-Authenticate headers of a reply's head.
std::vector<ProxyOffer> ProxyOffers(const AnsiString& head);
// Basic's realm, without its quotes; empty when it names none.
AnsiString BasicRealm(const AnsiString& data);

// True when the system has the logon package and a logon to sign in to
// proxy with, so that no connection is opened for a handshake that cannot
// begin.
bool LogonSignInOffered(const AnsiString& package, const AnsiString& proxy);

// The proxy the socket is aimed at, "address:port"; empty when it is aimed
// at the update server.
AnsiString ProxyOf(const TClientSocket& socket);

// What an exchange adds to its request for the sign-in.
struct SignInLines {
  AnsiString lines;        // whole header lines, each with its CR LF
  bool keepAlive = false;  // the proxy is to keep the connection open after its reply
};
using RequestSend = std::function<void(const SignInLines& signIn)>;

// Sends the exchange's request through send, signed in where the socket is
// aimed at the proxy that asked. False when a logon scheme's handshake did
// not get through on this connection (the proxy refused or gave no
// challenge): the exchange ends as the proxy's request for sign-in. Socket
// errors leave as raised.
bool SendSignedIn(ServerConnection& connection, TCustomWinSocket* socket, const RequestSend& send);

// Notes a 407 of the proxy the socket is aimed at: the proxy that asked, and
// its head, for the choice of the next way to sign in.
void NoteSignInRequest(ServerConnection& connection, const AnsiString& head);
