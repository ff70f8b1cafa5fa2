// Signing in to a proxy as the signed-in user, with the system's own
// security packages (Negotiate, NTLM): the user's logon proves who asks, no
// name or password passes through the program. One table, replaceable by
// tests.
#pragma once

#include <string>

struct LogonHandshake;  // opaque, owned by the backend

struct LogonSignInOps {
  // A handshake in package ("Negotiate" or "NTLM") for the service named
  // target ("HTTP/" and the proxy's host); nullptr where the system has no
  // such package or no logon to offer it.
  LogonHandshake* (*begin)(const std::string& package, const std::string& target);
  // The token to send, from the peer's last one (empty at first); false when
  // the package refuses to go on.
  bool (*step)(LogonHandshake* handshake, const std::string& peerToken, std::string* token);
  void (*end)(LogonHandshake* handshake);
};

LogonSignInOps& LogonSignIn();
