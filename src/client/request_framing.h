// How the requests are framed on the wire: HTTP/1.0, each header line of the
// version check and the download its own send, no Host header, origin form direct and absolute form via a proxy.
#pragma once

#include <cstdint>

#include "client/proxy_sign_in.h"
#include "platform/bytes.h"
#include "platform/socket.h"

// The request target for a path beginning with "/": the path itself when the
// socket is aimed at the update server host, else "http://" + host + path.
AnsiString RequestTarget(const TClientSocket& socket, const AnsiString& path);

// The target with every byte that would end or split the request line (control
// bytes, blanks) percent-encoded: the identifier and version come from the
// registry, and whatever they hold travels inside the one line.
AnsiString EscapeTarget(const AnsiString& target);

// signIn: the lines that sign in to the proxy, sent ahead of the blank line
// that ends the head, each with a send of its own like the other lines.
void SendVersionCheckRequest(TCustomWinSocket* socket, const AnsiString& target,
                             const SignInLines& signIn = SignInLines());
// The package from its first byte ("Range: bytes=0-", as always), or, where
// an earlier attempt kept its first `from` bytes, the rest of it, only if
// the server's validator for it is still ifRange.
// A leg of a sign-in that keeps the connection open asks for that instead
// of its close.
void SendDownloadRequest(TCustomWinSocket* socket, const AnsiString& target, uint64_t from = 0,
                         const AnsiString& ifRange = AnsiString(), const SignInLines& signIn = SignInLines());
// The outcome report: a POST without a body, in one send, so that a
// connection that breaks either carries the whole request or none of it.
void SendReportRequest(TCustomWinSocket* socket, const AnsiString& target,
                       const SignInLines& signIn = SignInLines());

inline constexpr int kReceiveBlockSize = 6144;
