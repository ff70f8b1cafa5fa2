// The version check: post the installation's identifier and version, read the
// reply, and decide between up to date, refused, server fault and update due.
#include <memory>
#include <vector>

#include "client/exchanges.h"
#include "client/reply_gathering.h"
#include "client/request_framing.h"
#include "client/statement_check.h"
#include "client/version_reply.h"
#include "config/update_key.h"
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

bool VersionReplyWhole(const char* bytes, int size) {
  return VersionReplyComplete(bytes, size, CurrentUpdateKey().required);
}

void ShowServerFault() {
  Application->MessageBox(kServerFault, kCaptionWarning, MB_OK);
  EndExchange();
}

}  // namespace

void RunVersionCheck(TCustomWinSocket* socket) {
  PackageSigned = false;  // until this reply's statement is accepted
  const AnsiString path = AnsiString("/") + "download" + "/" + ProductCode + "/";
  SendVersionCheckRequest(socket, RequestTarget(*ClientSocket, path + QueryString));

  const uint32_t wait = CurrentWaits().socketMs;
  SocketStream = new TWinSocketStream(socket, wait);
  StreamReleaser releaseOnError;
  std::vector<char> reply(kVersionReplyRoom);
  const int gathered = GatherReply(*SocketStream, reply.data(), kVersionReplyRoom, wait, VersionReplyWhole);

  const AnsiString text = BlockText(reply.data(), static_cast<size_t>(gathered));
  const MarkedPieces pieces = ReadMarkedPieces(text);
  if (!pieces.hasRet) {
    ShowServerFault();
    return;
  }
  // Where the maker signs, only a reply that carries the maker's statement
  // for exactly these pieces counts; anything else is a server at fault.
  const AnsiString& status = pieces.status;
  const AnsiString& latest = LegacyOs ? pieces.legacyLatest : pieces.laterLatest;
  if (CurrentUpdateKey().required && !AcceptStatement(text, pieces)) {
    ShowServerFault();  // nothing of this reply is kept
    return;
  }
  // Missing markers cut the pieces short or empty. A version that comes out
  // empty or with control bytes is never kept (it would be recorded and sent
  // back) and can tell no installation that it is up to date; a refusal
  // stands without one.
  const bool usable = IsUsableVersion(latest);
  if (usable) LatestVersion = latest;

  if (usable && InstalledVersion == latest) {
    Application->MessageBox(AnsiString(kUpToDatePrefix) + InstalledVersion + kUpToDateSuffix,
                            kCaptionConfirm, MB_OK);
    EndExchange();
    return;
  }

  // Anything but a refusal leads to a download, which needs a version it
  // can record.
  int32_t parsed = 0;
  const bool negative = TryStrToInt(status, &parsed) && parsed < 0;
  if (!negative && !usable) {
    ShowServerFault();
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
