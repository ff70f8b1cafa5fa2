// The version check: post the installation's identifier and version, read one
// reply, and decide between up to date, refused, server fault and update due.
#include <memory>

#include "client/exchanges.h"
#include "client/request_framing.h"
#include "config/waits.h"
#include "platform/app.h"
#include "shell/run_state.h"
#include "shell/unit1.h"
#include "texts.h"

namespace {

// Frees the exchange's stream and closes the connection.
void EndExchange() {
  delete SocketStream;
  SocketStream = nullptr;
  ClientSocket->SetActive(false);
}

// An error leaving the exchange abandons its stream; free it all the same.
struct StreamReleaser {
  ~StreamReleaser() {
    delete SocketStream;
    SocketStream = nullptr;
  }
};

}  // namespace

void RunVersionCheck(TCustomWinSocket* socket) {
  const AnsiString path = AnsiString("/") + "download" + "/" + ProductCode + "/";
  SendVersionCheckRequest(socket, RequestTarget(*ClientSocket, path + QueryString));

  const uint32_t wait = CurrentWaits().socketMs;
  SocketStream = new TWinSocketStream(socket, wait);
  StreamReleaser releaseOnError;
  char block[kReceiveBlockSize] = {};
  if (SocketStream->WaitForData(wait)) SocketStream->Read(block, kReceiveBlockSize);  // the one read

  const AnsiString text = BlockText(block, sizeof block);
  const int p = Pos("ret=", text);
  if (p == 0) {
    Application->MessageBox(kServerFault, kCaptionWarning, MB_OK);
    EndExchange();
    return;
  }
  // Missing markers are not tested: they enter the positions as 0.
  const int h = Pos("####", text);
  const int c = Pos("%%%%", text);
  const int x = Pos("!!!!", text);
  const AnsiString status = Copy(text, p + 4, h - p - 4);
  LatestVersion = LegacyOs ? Copy(text, h + 4, c - h - 4) : Copy(text, c + 4, x - c - 4);

  if (InstalledVersion == LatestVersion) {
    Application->MessageBox(AnsiString(kUpToDatePrefix) + InstalledVersion + kUpToDateSuffix,
                            kCaptionConfirm, MB_OK);
    EndExchange();
    return;
  }

  const int32_t number = StrToInt(status);  // raises: the attempt counts as failed
  if (number < 0) {
    if (VersionRegistered == 0 || LegacyOs) {
      Application->MessageBox(kNotInstalled, kCaptionWarning, MB_OK);
    } else {
      Application->MessageBox(kAlreadyInstalled, kCaptionInfo, MB_OK);
    }
    EndExchange();
    return;
  }
  delete SocketStream;
  SocketStream = nullptr;
  Phase = 2;
  ClientSocket->SetActive(false);
}
