// The name and password a user asked the updater to remember for a proxy:
// sealed by the system's data protection for that user (and for that proxy,
// as the seal's purpose), kept below the user's own registry key. Nothing is
// kept in plain text anywhere, and where the system cannot seal (the 9x
// family) nothing is kept at all.
#pragma once

#include "platform/bytes.h"

inline constexpr char kRememberedSignInKey[] = "Software\\Hobrin\\Quillmoor\\Proxy Sign-In";

struct ProxyCredentials {
  AnsiString user;
  AnsiString password;
};

// True when this system can seal credentials for the user.
bool CanRememberProxyCredentials();
// What is remembered for proxy ("address:port"); false when nothing is, or
// what is there does not open for this user and proxy.
bool RecallProxyCredentials(const AnsiString& proxy, ProxyCredentials* credentials);
// False when they could not be sealed or written.
bool RememberProxyCredentials(const AnsiString& proxy, const ProxyCredentials& credentials);
// What was remembered for proxy is no longer offered.
void ForgetProxyCredentials(const AnsiString& proxy);
