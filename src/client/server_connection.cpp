#include "client/server_connection.h"

#include "build_settings.h"

namespace {

void Activate(TClientSocket& socket, const Exchange& exchange) {
  socket.OnConnect = [&exchange](TObject*, TCustomWinSocket* opened) { exchange(opened); };
  socket.SetActive(true);
}

}  // namespace

bool ExchangeWithFallback(ServerConnection& connection, const Exchange& exchange) {
  if (!connection.ClientSocket) return false;  // start-up ended before the socket was made
  TClientSocket& socket = *connection.ClientSocket;
  try {
    Activate(socket, exchange);
    return true;
  } catch (const std::exception&) {
    // The first failure is silent: try the update server directly.
  }
  try {
    socket.Host = kUpdateServerHost;
    socket.Port = 80;
    Activate(socket, exchange);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ExchangeOnce(ServerConnection& connection, const Exchange& exchange) {
  Activate(*connection.ClientSocket, exchange);
}
