// The version check: post the installation's identifier and version, read the
// reply, and decide between up to date, refused, server fault and update due.
#include <memory>
#include <vector>

#include "client/exchanges.h"
#include "client/proxy_sign_in.h"
#include "client/reply_gathering.h"
#include "client/reply_head.h"
#include "client/request_framing.h"
#include "client/statement_check.h"
#include "client/version_reply.h"
#include "config/update_key.h"
#include "config/waits.h"
#include "client/update_paths.h"

namespace {

class VersionCheck {
 public:
  explicit VersionCheck(UpdateContext& context) : context_(context) {}
  // An error leaving the exchange abandons its stream; free it all the same.
  ~VersionCheck() { context_.connection.SocketStream.reset(); }

  VersionAnswer Run(TCustomWinSocket* socket);

 private:
  // Frees the exchange's stream and closes the connection.
  VersionAnswer Answer(VersionAnswer answer) {
    context_.connection.SocketStream.reset();
    context_.connection.ClientSocket->SetActive(false);
    return answer;
  }

  UpdateContext& context_;
};

bool VersionReplyWhole(const char* bytes, int size) {
  return VersionReplyComplete(bytes, size, CurrentUpdateKey().required);
}

VersionAnswer VersionCheck::Run(TCustomWinSocket* socket) {
  UpdateContext& c = context_;
  c.release.PackageSigned = false;  // until this reply's statement is accepted
  c.release.UpdateDue = false;
  const AnsiString path = AnsiString("/") + "download" + "/" + kProductCode + "/";
  const AnsiString target = RequestTarget(*c.connection.ClientSocket, path + c.startup.QueryString);
  if (!SendSignedIn(c.connection, socket,
                    [&](const SignInLines& signIn) { SendVersionCheckRequest(socket, target, signIn); }))
    return Answer(VersionAnswer::kProxySignInRequired);

  const uint32_t wait = CurrentWaits().socketMs;
  c.connection.SocketStream = std::make_unique<TWinSocketStream>(socket, wait);
  std::vector<char> reply(kVersionReplyRoom);
  const int gathered = GatherReply(*c.connection.SocketStream, reply.data(), kVersionReplyRoom, wait, VersionReplyWhole);

  const AnsiString text = BlockText(reply.data(), static_cast<size_t>(gathered));
  // A proxy that wants the user signed in has not asked the server.
  if (IsProxySignInRequest(text)) {
    const int headEnd = HeadEnd(text);
    NoteSignInRequest(c.connection, headEnd > 0 ? text.substr(0, static_cast<size_t>(headEnd) + 1) : text);
    return Answer(VersionAnswer::kProxySignInRequired);
  }
  const MarkedPieces pieces = ReadMarkedPieces(text);
  if (!pieces.hasRet) {
    return Answer(VersionAnswer::kServerFault);
  }
  // Where the maker signs, only a reply that carries the maker's statement
  // for exactly these pieces counts; anything else is a server at fault.
  const AnsiString& status = pieces.status;
  const AnsiString& latest = c.startup.LegacyOs ? pieces.legacyLatest : pieces.laterLatest;
  if (CurrentUpdateKey().required && !AcceptStatement(c, text, pieces)) {
    return Answer(VersionAnswer::kServerFault);  // nothing of this reply is kept
  }
  // Missing markers cut the pieces short or empty. A version that comes out
  // empty or with control bytes is never kept (it would be recorded and sent
  // back) and can tell no installation that it is up to date; a refusal
  // stands without one.
  const bool usable = IsUsableVersion(latest);
  if (usable) c.release.LatestVersion = latest;

  if (usable && c.startup.InstalledVersion == latest) {
    return Answer(VersionAnswer::kUpToDate);
  }

  // Anything but a refusal leads to a download, which needs a version it
  // can record.
  int32_t parsed = 0;
  const bool negative = TryStrToInt(status, &parsed) && parsed < 0;
  if (!negative && !usable) {
    return Answer(VersionAnswer::kServerFault);
  }
  const int32_t number = StrToInt(status);  // raises: the attempt counts as failed
  if (number < 0) {
    const bool notRegistered = !c.startup.VersionOnRecord || c.startup.LegacyOs;
    return Answer(notRegistered ? VersionAnswer::kRefusedNotInstalled : VersionAnswer::kAlreadyInstalled);
  }
  c.release.UpdateDue = true;
  return Answer(VersionAnswer::kUpdateDue);
}

}  // namespace

VersionAnswer RunVersionCheck(UpdateContext& context, TCustomWinSocket* socket) {
  return VersionCheck(context).Run(socket);
}
