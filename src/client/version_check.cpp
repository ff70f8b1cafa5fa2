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
#include "texts.h"

namespace {

class VersionCheck {
 public:
  VersionCheck(UpdateContext& context, FrontEnd& frontEnd) : context_(context), frontEnd_(frontEnd) {}
  // An error leaving the exchange abandons its stream; free it all the same.
  ~VersionCheck() { context_.SocketStream.reset(); }

  void Run(TCustomWinSocket* socket);

 private:
  // Frees the exchange's stream and closes the connection.
  void EndExchange() {
    context_.SocketStream.reset();
    context_.ClientSocket->SetActive(false);
  }

  // Each answer is shown while the connection is still open; the stream is
  // freed and the connection closed once it has been acknowledged.
  void Answer(Notice notice, const AnsiString& text, const char* caption) {
    frontEnd_.Tell(notice, text, caption);
    EndExchange();
  }

  UpdateContext& context_;
  FrontEnd& frontEnd_;
};

bool VersionReplyWhole(const char* bytes, int size) {
  return VersionReplyComplete(bytes, size, CurrentUpdateKey().required);
}

void VersionCheck::Run(TCustomWinSocket* socket) {
  UpdateContext& c = context_;
  c.PackageSigned = false;  // until this reply's statement is accepted
  const AnsiString path = AnsiString("/") + "download" + "/" + c.ProductCode + "/";
  SendVersionCheckRequest(socket, RequestTarget(*c.ClientSocket, path + c.QueryString));

  const uint32_t wait = CurrentWaits().socketMs;
  c.SocketStream = std::make_unique<TWinSocketStream>(socket, wait);
  std::vector<char> reply(kVersionReplyRoom);
  const int gathered = GatherReply(*c.SocketStream, reply.data(), kVersionReplyRoom, wait, VersionReplyWhole);

  const AnsiString text = BlockText(reply.data(), static_cast<size_t>(gathered));
  const MarkedPieces pieces = ReadMarkedPieces(text);
  if (!pieces.hasRet) {
    Answer(Notice::kServerFault, kServerFault, kCaptionWarning);
    return;
  }
  // Where the maker signs, only a reply that carries the maker's statement
  // for exactly these pieces counts; anything else is a server at fault.
  const AnsiString& status = pieces.status;
  const AnsiString& latest = c.LegacyOs ? pieces.legacyLatest : pieces.laterLatest;
  if (CurrentUpdateKey().required && !AcceptStatement(c, text, pieces)) {
    Answer(Notice::kServerFault, kServerFault, kCaptionWarning);  // nothing of this reply is kept
    return;
  }
  // Missing markers cut the pieces short or empty. A version that comes out
  // empty or with control bytes is never kept (it would be recorded and sent
  // back) and can tell no installation that it is up to date; a refusal
  // stands without one.
  const bool usable = IsUsableVersion(latest);
  if (usable) c.LatestVersion = latest;

  if (usable && c.InstalledVersion == latest) {
    Answer(Notice::kUpToDate, AnsiString(kUpToDatePrefix) + c.InstalledVersion + kUpToDateSuffix, kCaptionConfirm);
    return;
  }

  // Anything but a refusal leads to a download, which needs a version it
  // can record.
  int32_t parsed = 0;
  const bool negative = TryStrToInt(status, &parsed) && parsed < 0;
  if (!negative && !usable) {
    Answer(Notice::kServerFault, kServerFault, kCaptionWarning);
    return;
  }
  const int32_t number = StrToInt(status);  // raises: the attempt counts as failed
  if (number < 0) {
    if (c.VersionRegistered == 0 || c.LegacyOs) {
      Answer(Notice::kRefusedNotInstalled, kNotInstalled, kCaptionWarning);
    } else {
      Answer(Notice::kAlreadyInstalled, kAlreadyInstalled, kCaptionInfo);
    }
    return;
  }
  c.SocketStream.reset();
  c.Phase = 2;
  c.ClientSocket->SetActive(false);
}

}  // namespace

void RunVersionCheck(UpdateContext& context, FrontEnd& frontEnd, TCustomWinSocket* socket) {
  VersionCheck(context, frontEnd).Run(socket);
}
