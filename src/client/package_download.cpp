// The package download: the whole body of the package reply into a sink
// while the front end shows the percentage, then read back from the sink
// and judged by a verifier: the package, a network failure, a body that is
// not the package the maker signed, or one TEMP did not keep. Where the sink kept the package's first bytes from an earlier
// attempt, only the rest is asked for, and only if the server's validator
// for the package is still the one they came with. The connection is closed
// on every way out.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "client/exchanges.h"
#include "client/low_speed_bound.h"
#include "client/proxy_sign_in.h"
#include "client/reply_gathering.h"
#include "client/reply_head.h"
#include "client/request_framing.h"
#include "config/waits.h"
#include "platform/system.h"

namespace {

// The kept body is judged a piece at a time, and the window stays fresh
// between pieces.
constexpr size_t kJudgedPiece = size_t{1} << 20;

std::unique_ptr<PackageVerifier> VerifierFor(const UpdateContext& context) {
  return context.release.PackageSigned ? SignedPackageVerifier(context.release.SignedPackage) : UnsignedPackageVerifier();
}

// The server's validator for the body: its ETag where that is a strong one
// (If-Range takes no other), else its Last-Modified; empty when neither.
AnsiString ValidatorOf(const AnsiString& head) {
  const AnsiString etag = HeaderValue(head, "ETag");
  if (!etag.empty() && etag.compare(0, 2, "W/") != 0) return etag;
  return HeaderValue(head, "Last-Modified");
}

class Receiving {
 public:
  Receiving(UpdateContext& context, StepObserver& observer, PackageSink& sink)
      : context_(context), observer_(observer), sink_(sink), verifier_(VerifierFor(context)) {}

  Download Receive(TCustomWinSocket* socket);

 private:
  void AddReceived(int64_t count) {
    const int64_t total = static_cast<int64_t>(context_.connection.BytesReceived) + count;
    context_.connection.BytesReceived = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
  }

  void ShowPercent(int32_t announced) {
    const long double quotient = CheckedDivide(static_cast<long double>(context_.connection.BytesReceived), announced);
    const int64_t percent = RoundHalfEven(quotient * 100.0L);
    context_.connection.ProgressPercent = static_cast<int32_t>(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX));
    observer_.Received(context_.connection.ProgressPercent);
  }

  // False when the sink could not keep it all: the download ends.
  bool Keep(const char* data, size_t size) { return sink_.Write(data, size); }

  // The whole body as the sink holds it, to the verifier in order.
  void Judge(std::string_view kept) {
    for (size_t at = 0; at < kept.size(); at += kJudgedPiece) {
      if (at > 0) observer_.StillWorking();
      const std::string_view piece = kept.substr(at, kJudgedPiece);
      verifier_->Add(piece.data(), piece.size());
    }
  }

  // Where the reply's body begins in the package: the kept bytes' end for
  // the rest of it, 0 for the whole package (what was kept goes), -1 for a
  // reply that is neither.
  int64_t BodyStart(const AnsiString& head, const PackageStart& start, int32_t announced);

  // After the package's length: true when the server sends more instead of
  // ending the connection. One more byte is read, never kept; a server that
  // stays silent has sent its whole body.
  bool MoreBytesFollow(uint32_t wait) {
    if (!context_.connection.SocketStream->WaitForData(wait)) return false;
    char extra[1];
    return context_.connection.SocketStream->Read(extra, 1) > 0;
  }

  UpdateContext& context_;
  StepObserver& observer_;
  PackageSink& sink_;
  std::unique_ptr<PackageVerifier> verifier_;
};

int64_t Receiving::BodyStart(const AnsiString& head, const PackageStart& start, int32_t announced) {
  if (start.offset == 0) return 0;
  ContentRange range;
  if (StatusCode(head) == 206 && ParseContentRange(HeaderValue(head, "Content-Range"), &range) &&
      range.last + 1 == range.total && static_cast<int64_t>(range.total - range.first) == announced) {
    if (range.first == start.offset) return static_cast<int64_t>(start.offset);
    if (range.first == 0) return 0;
    return -1;  // another part of the package
  }
  // A 200 (the validator changed, or the server ignores ranges): the whole.
  return StatusCode(head) == 206 ? -1 : 0;
}

Download Receiving::Receive(TCustomWinSocket* socket) {
  UpdateContext& c = context_;
  const uint32_t wait = CurrentWaits().socketMs;
  const PackageStart start = sink_.Start();
  const AnsiString target = RequestTarget(*c.connection.ClientSocket, "/" + c.startup.DownloadPath);
  // A proxy that turns the sign-in away says nothing of the package: what
  // was kept stays for the next attempt.
  if (!SendSignedIn(c.connection, socket, [&](const SignInLines& signIn) {
        SendDownloadRequest(socket, target, start.offset, start.validator, signIn);
      }))
    return Download::kNetworkFailure;

  c.connection.SocketStream = std::make_unique<TWinSocketStream>(socket, wait);
  // The first block holds a head of up to kReplyHeadRoom and a receive
  // block's worth of body; every later read reuses its start.
  std::vector<char> firstBlock(kReplyHeadRoom + kReceiveBlockSize);
  char* const block = firstBlock.data();

  const int n = GatherReply(*c.connection.SocketStream, block, static_cast<int>(firstBlock.size()), wait, PackageFirstBlockComplete);
  // A reply the server gave that is no package at all: where it answered
  // a resume, what was kept goes, so that no server that refuses ranges
  // (a 416, an error page) fails every later attempt too.
  const auto refused = [&] {
    if (start.offset > 0) sink_.StartOver();
    return Download::kNetworkFailure;
  };
  const AnsiString text = BlockText(block, static_cast<size_t>(std::max(n, 0)));
  if (IsProxySignInRequest(text)) return Download::kNetworkFailure;
  if (n < kPackageFirstBlockMinimum) {  // exactly 1000 bytes are accepted
    if (HeadEnd(text) != 0 && !IsSuccessStatus(text)) return refused();
    return Download::kNetworkFailure;
  }
  if (Pos("Not Found", text) > 0) return refused();
  const int p = HeadEnd(text);
  if (p == 0) return Download::kNetworkFailure;
  if (!IsSuccessStatus(text)) return refused();
  const AnsiString head = Copy(text, 1, p + 1);
  const int32_t bodyLength = AnnouncedLength(head);
  if (bodyLength < 0) return refused();
  const int64_t bodyStart = BodyStart(head, start, bodyLength);
  if (bodyStart <= 0) sink_.StartOver();
  // Another part than the rest: what was kept goes, and the next attempt
  // asks for the whole package.
  if (bodyStart < 0) return Download::kNetworkFailure;
  if (bodyStart + bodyLength > std::numeric_limits<int32_t>::max()) return Download::kNotTheSignedPackage;
  const auto announced = static_cast<int32_t>(bodyStart + bodyLength);
  // A body of another length than the package's cannot be it; not a byte of
  // it is read.
  if (!verifier_->LengthCanBeThePackage(announced)) return Download::kNotTheSignedPackage;
  const bool exactLength = verifier_->ReadsExactLength();
  // The kept bytes are judged with the rest once it has arrived, read back
  // with it.
  if (bodyStart > 0) c.connection.BytesReceived = static_cast<int32_t>(bodyStart);
  sink_.Validator(ValidatorOf(head));

  int64_t remaining = bodyLength;
  const int headLength = p + 3;  // byte offset just after the empty line
  const int64_t bodyInBlock = std::max(n - headLength, 0);
  const int64_t firstPiece = std::min<int64_t>(bodyInBlock, remaining);
  bool longer = bodyInBlock > firstPiece;
  remaining -= firstPiece;
  AddReceived(firstPiece);

  observer_.Entering(UpdateStage::kReceivingPackage);
  ShowPercent(announced);
  if (!Keep(block + headLength, static_cast<size_t>(firstPiece))) return Download::kNotKept;

  // Silence beyond the wait, or a body slower than the low-speed bound.
  bool tooSlow = false;
  LowSpeedBound lowSpeed(CurrentWaits().lowSpeedWindowMs, System().tickCountMs());
  int got = 0;
  do {
    got = 0;
    if (exactLength && remaining <= 0) break;  // the package's length has arrived
    if (c.connection.SocketStream->WaitForData(std::min(wait, lowSpeed.MsLeft(System().tickCountMs())))) {
      got = c.connection.SocketStream->Read(block, kReceiveBlockSize);
      AddReceived(got);
      ShowPercent(announced);
      if (got > 0) {
        if (remaining > 0 && !Keep(block, static_cast<size_t>(std::min<int64_t>(got, remaining))))
          return Download::kNotKept;
        if (got > remaining) longer = true;
        remaining -= got;  // bytes beyond the announced length are dropped
        lowSpeed.Arrived(static_cast<uint64_t>(got), System().tickCountMs());
      }
    } else {
      tooSlow = true;  // silent for the whole wait, or until the window ended
    }
    if (lowSpeed.Exceeded(System().tickCountMs())) tooSlow = true;
    observer_.StillWorking();
  } while (got > 0 && !tooSlow);

  if (tooSlow) return Download::kNetworkFailure;
  const bool whole = static_cast<int64_t>(sink_.Size()) == announced;
  const bool moreAfter = exactLength && whole && !longer && MoreBytesFollow(wait);
  if (whole) {
    // Judged as the disk holds it, through the view the installation reads.
    const HeldPackage* kept = sink_.Hold();
    if (!kept) return Download::kNotKept;
    if (!longer && !moreAfter) Judge(kept->Bytes());
  }
  return verifier_->Verdict(whole, longer, moreAfter);
}

}  // namespace

Download RunPackageDownload(UpdateContext& context, StepObserver& observer, TCustomWinSocket* socket,
                            PackageSink& sink) {
  context.connection.BytesReceived = 0;
  Download received = Download::kNetworkFailure;
  try {
    received = Receiving(context, observer, sink).Receive(socket);
  } catch (const std::exception&) {
    // A send or receive error, or an unusable reply: the download failed.
  }
  context.connection.SocketStream.reset();
  context.connection.ClientSocket->SetActive(false);
  return received;
}
