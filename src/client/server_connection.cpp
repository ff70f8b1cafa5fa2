#include "client/server_connection.h"

#include "build_settings.h"

namespace {

// True when the exchange ran through.
bool Activate(TClientSocket& socket, const Exchange& exchange) {
  bool through = false;
  socket.OnConnect = [&exchange, &through](TObject*, TCustomWinSocket* opened) { through = exchange(opened); };
  socket.SetActive(true);
  return through;
}

// The way the socket is aimed at, again for each new way to sign in that
// the proxy's request for it leaves.
bool ActivateSigningIn(TClientSocket& socket, const Exchange& exchange, const SignInAgain& signInAgain) {
  while (!Activate(socket, exchange)) {
    if (!signInAgain || !signInAgain()) return false;
  }
  return true;
}

}  // namespace

void AimAtRoute(TClientSocket& socket, const ServerRoute& route) {
  if (route.direct) {
    socket.Host = kUpdateServerHost;
    socket.Address.clear();
  } else {
    socket.Host.clear();
    socket.Address = route.proxyAddress;
  }
  socket.Port = route.port;
}

bool ExchangeWithFallback(ServerConnection& connection, const Exchange& exchange, const SignInAgain& signInAgain) {
  if (!connection.ClientSocket) return false;  // start-up ended before the socket was made
  TClientSocket& socket = *connection.ClientSocket;
  try {
    if (ActivateSigningIn(socket, exchange, signInAgain)) return true;
  } catch (const std::exception&) {
    // The first failure is silent: try the next way, or the update server directly.
  }
  // The ways a proxy script named, in its order; the socket stays aimed at
  // the one that answered, for the download.
  if (!connection.FallbackRoutes.empty()) {
    for (const ServerRoute& route : connection.FallbackRoutes) {
      try {
        AimAtRoute(socket, route);
        if (ActivateSigningIn(socket, exchange, signInAgain)) return true;
      } catch (const std::exception&) {
      }
    }
    return false;
  }
  try {
    socket.Host = kUpdateServerHost;
    socket.Port = 80;
    return Activate(socket, exchange);
  } catch (const std::exception&) {
    return false;
  }
}

void ExchangeOnce(ServerConnection& connection, const Exchange& exchange) {
  Activate(*connection.ClientSocket, exchange);
}
