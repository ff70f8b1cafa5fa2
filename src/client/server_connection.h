// Opening the one connection to the server for an exchange: the socket's
// connect handler runs the exchange it was opened for, and returns.
#pragma once

#include <functional>

#include "context/update_context.h"
#include "platform/socket.h"

// Aims the socket at the route: the update server by its name, or a proxy
// by its address (requests then name the server in absolute form).
void AimAtRoute(TClientSocket& socket, const ServerRoute& route);

// Runs one exchange over the opened connection; false when the target
// turned the request away in a way another target may not (a proxy that
// asks for sign-in), so that the next way is tried.
using Exchange = std::function<bool(TCustomWinSocket*)>;

// The version check's way: the prepared target first (the proxy, or the
// update server); when that fails, whether in connecting or in the exchange,
// or when the exchange says the target turned it away, the connection's
// fallback routes in their order (the ways a proxy script named after its
// first), or, where there are none, once more directly to the update server
// on port 80. The way that got through is the target of the download too.
// False when no attempt got through.
//
// Where a proxy turned the exchange away by asking for sign-in, signInAgain
// decides whether there is another way to sign in to it; the exchange then
// goes again over the same way before the next is tried.
using SignInAgain = std::function<bool()>;
bool ExchangeWithFallback(ServerConnection& connection, const Exchange& exchange,
                          const SignInAgain& signInAgain = SignInAgain());

// The download's way: the target the version check reached, once. Errors of
// the connection are not caught here.
void ExchangeOnce(ServerConnection& connection, const Exchange& exchange);
