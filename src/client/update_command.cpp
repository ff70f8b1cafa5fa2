#include "client/update_command.h"

#include "build_settings.h"
#include "client/exchanges.h"
#include "client/update_paths.h"
#include "texts.h"

void RunUpdateCommand(UpdateContext& context, FrontEnd& frontEnd, const AfterDownload& afterDownload,
                      CommandReach reach) {
  context.ProductCode = kProductCode;
  if (!context.ClientSocket) {
    // Start-up ended early before the socket was made: nothing can be reached.
    TellNetworkError(frontEnd);
    return;
  }
  TClientSocket& socket = *context.ClientSocket;
  // Runs inside each activation: the version check first, then the download.
  socket.OnConnect = [&context, &frontEnd, afterDownload](TObject*, TCustomWinSocket* connection) {
    if (context.Phase == 1) {
      RunVersionCheck(context, frontEnd, connection);
    } else {
      afterDownload(RunPackageDownload(context, frontEnd, connection));
    }
  };
  context.Phase = 1;
  try {
    socket.SetActive(true);
  } catch (const std::exception&) {
    // The first failure is silent: try the update server directly.
    try {
      socket.Host = kUpdateServerHost;
      socket.Port = 80;
      socket.SetActive(true);
    } catch (const std::exception&) {
      TellNetworkError(frontEnd);
    }
  }
  // The download, not guarded; a check alone ends before it.
  if (context.Phase == 2 && reach == CommandReach::kThroughInstallation) socket.SetActive(true);
}

void TellNetworkError(FrontEnd& frontEnd) {
  frontEnd.Tell(Notice::kNetworkError, kNetworkError, kCaptionNotice);
  frontEnd.CloseMainWindow();
}
