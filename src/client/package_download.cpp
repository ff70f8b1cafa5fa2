// The package download: the whole body of the package reply into memory while
// the progress window shows the percentage, then the installation, the
// network error, or, for a body that is not the package the maker signed, the
// damaged-package message. Every failure ends in the closing steps with
// DownloadOk false.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "client/exchanges.h"
#include "client/low_speed_bound.h"
#include "client/reply_gathering.h"
#include "client/reply_head.h"
#include "client/request_framing.h"
#include "config/waits.h"
#include "package/unit2.h"
#include "platform/app.h"
#include "platform/crypto.h"
#include "platform/memory_stream.h"
#include "platform/system.h"
#include "shell/run_state.h"
#include "shell/unit1.h"

namespace {

// Memory reserved up front from the announced length, so that the package is
// not copied again as it grows; the bound keeps a lying header from taking
// more than a package could need.
constexpr int64_t kMaxReserve = int64_t{512} * 1024 * 1024;

void AddReceived(int64_t count) {
  int64_t total = static_cast<int64_t>(BytesReceived) + count;
  BytesReceived = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

void ShowPercent(int32_t announced) {
  long double quotient = CheckedDivide(static_cast<long double>(BytesReceived), announced);
  int64_t percent = RoundHalfEven(quotient * 100.0L);
  ProgressPercent = static_cast<int32_t>(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX));
  Form2->ProgressBar1->SetPosition(ProgressPercent);  // above 100 shows a full bar
}

enum class Received {
  Package,              // the whole package is in PackageStream
  NetworkFailure,       // no usable reply, silence, or the body cut short
  NotTheSignedPackage,  // a body that is not exactly what the maker signed
};

// After the signed size: true when the server sends more instead of ending
// the connection. One more byte is read, never kept; a server that stays
// silent has sent its whole body.
bool MoreBytesFollow(uint32_t wait) {
  if (!SocketStream->WaitForData(wait)) return false;
  char extra[1];
  return SocketStream->Read(extra, 1) > 0;
}

// The digest of the body against the one the maker signed for its kind.
bool DigestMatches(TDigest& digest) {
  std::vector<uint8_t> got;
  if (!digest.Finish(&got)) return false;  // unverifiable counts as not the package
  if (digest.Kind() == DigestKind::Sha256)
    return std::equal(got.begin(), got.end(), SignedPackage.sha256.begin(), SignedPackage.sha256.end());
  return std::equal(got.begin(), got.end(), SignedPackage.sha1.begin(), SignedPackage.sha1.end());
}

// Receives the reply into PackageStream. Where the maker signed the package,
// the body must have exactly the signed size and digest, and reading stops
// at that size.
Received ReceivePackage(TCustomWinSocket* socket) {
  const uint32_t wait = CurrentWaits().socketMs;
  SendDownloadRequest(socket, RequestTarget(*ClientSocket, "/" + DownloadPath));

  SocketStream = new TWinSocketStream(socket, wait);
  // The first block holds a head of up to kReplyHeadRoom and a receive
  // block's worth of body; every later read reuses its start.
  std::vector<char> firstBlock(kReplyHeadRoom + kReceiveBlockSize);
  char* const block = firstBlock.data();

  const int n = GatherReply(*SocketStream, block, static_cast<int>(firstBlock.size()), wait, PackageFirstBlockComplete);
  if (n < kPackageFirstBlockMinimum) return Received::NetworkFailure;  // exactly 1000 bytes are accepted

  const AnsiString text = BlockText(block, static_cast<size_t>(n));
  if (Pos("Not Found", text) > 0) return Received::NetworkFailure;
  const int p = HeadEnd(text);
  if (p == 0 || !IsSuccessStatus(text)) return Received::NetworkFailure;
  const int32_t announced = AnnouncedLength(Copy(text, 1, p + 1));
  if (announced < 0) return Received::NetworkFailure;
  // A body of another length than the signed one cannot be the package; not
  // a byte of it is read, and no memory is taken for it.
  if (PackageSigned && static_cast<uint32_t>(announced) != SignedPackage.size) return Received::NotTheSignedPackage;
  std::optional<TDigest> digest;
  if (PackageSigned) digest.emplace(StrongestDigest());

  int64_t remaining = announced;
  const int bodyStart = p + 3;  // byte offset just after the empty line
  const int64_t bodyInBlock = std::max(n - bodyStart, 0);
  const int64_t firstPiece = std::min<int64_t>(bodyInBlock, remaining);
  bool longer = bodyInBlock > firstPiece;
  remaining -= firstPiece;
  AddReceived(firstPiece);

  PackageStream->Reserve(static_cast<size_t>(std::min<int64_t>(announced, kMaxReserve)));
  Form2->Show();
  ShowPercent(announced);
  PackageStream->Write(block + bodyStart, static_cast<size_t>(firstPiece));
  if (digest) digest->Add(block + bodyStart, static_cast<size_t>(firstPiece));

  // Silence beyond the wait, or a body slower than the low-speed bound.
  bool tooSlow = false;
  LowSpeedBound lowSpeed(CurrentWaits().lowSpeedWindowMs, System().tickCountMs());
  int c = 0;
  do {
    c = 0;
    if (PackageSigned && remaining <= 0) break;  // the signed size has arrived
    if (SocketStream->WaitForData(std::min(wait, lowSpeed.MsLeft(System().tickCountMs())))) {
      c = SocketStream->Read(block, kReceiveBlockSize);
      AddReceived(c);
      ShowPercent(announced);
      if (c > 0) {
        if (remaining > 0) {
          const size_t taken = static_cast<size_t>(std::min<int64_t>(c, remaining));
          PackageStream->Write(block, taken);
          if (digest) digest->Add(block, taken);
        }
        if (c > remaining) longer = true;
        remaining -= c;  // bytes beyond the announced length are dropped
        lowSpeed.Arrived(static_cast<uint64_t>(c), System().tickCountMs());
      }
    } else {
      tooSlow = true;  // silent for the whole wait, or until the window ended
    }
    if (lowSpeed.Exceeded(System().tickCountMs())) tooSlow = true;
    Application->ProcessMessages();
  } while (c > 0 && !tooSlow);

  if (tooSlow) return Received::NetworkFailure;
  const bool whole = static_cast<int64_t>(PackageStream->Size()) == announced;
  if (!PackageSigned) return whole ? Received::Package : Received::NetworkFailure;
  if (!whole || longer || MoreBytesFollow(wait) || !DigestMatches(*digest)) return Received::NotTheSignedPackage;
  return Received::Package;
}

}  // namespace

void RunPackageDownload(TForm1& form, TObject* sender, TCustomWinSocket* socket) {
  DownloadOk = true;
  form.Hide();
  BytesReceived = 0;
  delete PackageStream;
  PackageStream = new TMemoryStream;

  Received received = Received::NetworkFailure;
  try {
    received = ReceivePackage(socket);
  } catch (const std::exception&) {
    // A send or receive error, or an unusable reply: the download failed.
  }
  DownloadOk = received == Received::Package;

  // Closing steps.
  delete SocketStream;
  SocketStream = nullptr;
  ClientSocket->SetActive(false);
  Form2->Close();
  Form2->ProgressBar1->SetPosition(0);
  form.Button2->SetVisible(false);
  form.Button3->SetVisible(false);
  form.Show();
  if (DownloadOk) {
    form.exconv(sender);
  } else if (received == Received::NotTheSignedPackage) {
    form.ShowDamagedPackage();
  } else {
    form.ShowNetworkError();
  }
  form.Button1->SetVisible(true);
  form.Button2->SetVisible(true);
}
