// Decoding of one entry's word run data, whole or in pieces. One loop, built
// for each set of word lanes; the widest one this processor runs is used.
#include <algorithm>
#include <cstring>
#include <memory>

#include "package/word_lanes.h"
#include "package/word_run_codec.h"
#include "package/word_run_decode_paths.h"

namespace {

using word_run::kMaxCount;
using word_run::kStretchPiece;
using word_run::kWordBytes;
using word_run::LoadWord;

// The most one step of the decoder writes: a literal stretch, or a pair's
// 256 copies of its word (1 KiB).
constexpr size_t kMaxStepBytes = std::max<size_t>(kStretchPiece, (kMaxCount + 1) * kWordBytes);
// Literal stretches between runs are mostly a few words: one up to this
// length is copied as a block of this length, with no call and no jump on
// its length, when the package holds that many bytes from its start.
constexpr size_t kShortStretchBytes = 64;
// How far a step may write past what it decodes: a short stretch's block,
// and a fill's last whole store. The next step overwrites those bytes, or
// they lie past the output's end; they are never handed on.
constexpr size_t kSlack = kShortStretchBytes;
static_assert(kSlack >= word_run::PortableLanes::kFillBytes);
#if defined(QUILLMOOR_WIDE_LANES)
static_assert(kSlack >= word_run::WideLanes::kFillBytes);
#endif

// Where decoded bytes go: one buffer that the decoder writes directly and
// that is handed to onPiece whenever it holds at least flushAt bytes, then
// reused. Room() makes sure a step (kMaxStepBytes, and kSlack past them) can
// be written at End(), handing the buffer on first when it must (false: the
// receiver asked to stop); Advance() counts what a step wrote; Finish()
// hands on the rest.
// The buffer is no larger than the entry can fill: a small entry, as most
// are, takes a small one.
class PieceOutput {
 public:
  PieceOutput(size_t flushAt, uint64_t mostDecoded, const std::function<bool(std::string_view)>& onPiece)
      : flushAt_(flushAt),
        buffer_(new char[static_cast<size_t>(std::min<uint64_t>(flushAt + kMaxStepBytes, mostDecoded)) + kSlack]),
        onPiece_(onPiece) {}
  bool Room() { return used_ < flushAt_ || Flush(); }
  char* End() { return buffer_.get() + used_; }
  void Advance(size_t bytes) { used_ += bytes; }
  bool Finish() { return used_ == 0 || Flush(); }
  // Whether bytes that need no decoding can go on as a whole piece of their
  // own, straight from the package: nothing waits in the buffer before them,
  // and they are as long as a piece is asked to be.
  bool CanPass(size_t bytes) const { return used_ == 0 && bytes >= flushAt_; }
  bool Pass(std::string_view bytes) { return onPiece_(bytes); }

 private:
  bool Flush() {
    const bool goOn = onPiece_(std::string_view(buffer_.get(), used_));
    used_ = 0;
    return goOn;
  }
  size_t flushAt_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  const std::function<bool(std::string_view)>& onPiece_;
};

template <typename Lanes>
EntryDecodeStatus DecodeEntry(std::string_view package, size_t* position, int32_t sizeField, PieceOutput& output) {
  const size_t start = *position;
  const size_t magnitude = SizeFieldMagnitude(sizeField);
  if (start > package.size() || package.size() - start < magnitude) {
    return EntryDecodeStatus::kTruncated;
  }
  // A count byte may lie one byte past the magnitude (a pair that ends the
  // entry), so reads are bounded by the buffer, not by the magnitude.
  const size_t available = package.size() - start;
  const auto* data = reinterpret_cast<const unsigned char*>(package.data()) + start;

  uint32_t previous = 0;
  bool runOpen = false;
  size_t consumed = 0;
  while (consumed + kWordBytes <= magnitude) {
    if (!output.Room()) return EntryDecodeStatus::kStopped;
    const uint32_t word = LoadWord(data + consumed);
    if (word == previous && !runOpen) {
      const size_t countAt = consumed + kWordBytes;
      if (countAt >= available) return EntryDecodeStatus::kTruncated;
      const size_t bytes = (1 + size_t{data[countAt]}) * kWordBytes;
      Lanes::Fill(output.End(), word, bytes);
      output.Advance(bytes);
      consumed = countAt + 1;
      runOpen = true;
      continue;
    }
    // A literal, and so is every following word that differs from the one
    // before it.
    const size_t stretchEnd = word_run::LiteralStretchEnd<Lanes>(data, consumed, magnitude);
    if (stretchEnd - consumed <= kShortStretchBytes && available - consumed >= kShortStretchBytes) {
      std::memcpy(output.End(), data + consumed, kShortStretchBytes);
      output.Advance(stretchEnd - consumed);
      consumed = stretchEnd;
    }
    // A stretch as long as a whole piece goes on as the package holds it,
    // with no copy (compressed pictures and archives inside a package are
    // such stretches); a shorter one, or the part of one that fills the
    // buffer up, is copied in steps of at most kStretchPiece.
    while (consumed < stretchEnd) {
      if (!output.Room()) return EntryDecodeStatus::kStopped;
      if (output.CanPass(stretchEnd - consumed)) {
        if (!output.Pass(std::string_view(reinterpret_cast<const char*>(data) + consumed, stretchEnd - consumed)))
          return EntryDecodeStatus::kStopped;
        consumed = stretchEnd;
        break;
      }
      const size_t step = std::min(stretchEnd - consumed, kStretchPiece);
      std::memcpy(output.End(), data + consumed, step);
      output.Advance(step);
      consumed += step;
    }
    previous = LoadWord(data + stretchEnd - kWordBytes);
    runOpen = false;
  }
  if (consumed < magnitude) {
    if (!output.Room()) return EntryDecodeStatus::kStopped;
    std::memcpy(output.End(), data + consumed, magnitude - consumed);
    output.Advance(magnitude - consumed);
    consumed = magnitude;
  }
  if (!output.Finish()) return EntryDecodeStatus::kStopped;
  *position = start + consumed;
  return EntryDecodeStatus::kOk;
}

#if defined(QUILLMOOR_WIDE_LANES)
// The whole loop is compiled for AVX2 here (flatten), not only the calls that
// need it: the lanes' work then inlines into it as it does into the portable
// one.
[[gnu::target("avx2"), gnu::flatten]] EntryDecodeStatus DecodeWide(std::string_view package, size_t* position,
                                                                  int32_t sizeField, PieceOutput& output) {
  return DecodeEntry<word_run::WideLanes>(package, position, sizeField, output);
}
#endif

}  // namespace

bool WordRunDecodePathRuns(WordRunDecodePath path) {
  switch (path) {
    case WordRunDecodePath::kPortable:
      return true;
    case WordRunDecodePath::kWide:
#if defined(QUILLMOOR_WIDE_LANES)
      // True only where the system has enabled the registers' saving too.
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

EntryDecodeStatus DecodeEntryDataInPiecesOn(WordRunDecodePath path, std::string_view package, size_t* position,
                                            int32_t sizeField, size_t pieceBytes,
                                            const std::function<bool(std::string_view piece)>& onPiece) {
  // Each pair (a word and its count byte, which may lie one byte past the
  // magnitude) gives at most 256 words; every other byte gives itself.
  const uint64_t consumable = uint64_t{SizeFieldMagnitude(sizeField)} + 1;
  const uint64_t mostDecoded = consumable / (kWordBytes + 1) * (kMaxCount + 1) * kWordBytes + consumable;
  PieceOutput out(std::max<size_t>(pieceBytes, 1), mostDecoded, onPiece);
#if defined(QUILLMOOR_WIDE_LANES)
  if (path == WordRunDecodePath::kWide) return DecodeWide(package, position, sizeField, out);
#endif
  return DecodeEntry<word_run::PortableLanes>(package, position, sizeField, out);
}

EntryDecodeStatus DecodeEntryDataInPieces(std::string_view package, size_t* position, int32_t sizeField,
                                          size_t pieceBytes,
                                          const std::function<bool(std::string_view piece)>& onPiece) {
  static const WordRunDecodePath fastest =
      WordRunDecodePathRuns(WordRunDecodePath::kWide) ? WordRunDecodePath::kWide : WordRunDecodePath::kPortable;
  return DecodeEntryDataInPiecesOn(fastest, package, position, sizeField, pieceBytes, onPiece);
}

EntryDecodeStatus DecodeEntryData(std::string_view package, size_t* position, int32_t sizeField,
                                  std::string* output) {
  // Decoded in pieces that stay in the nearest caches, each appended once to
  // its place in the output.
  constexpr size_t kWholeEntryPieceBytes = 16 * 1024;
  const size_t outputStart = output->size();
  if (*position <= package.size()) {
    output->reserve(outputStart + std::min<size_t>(SizeFieldMagnitude(sizeField), package.size() - *position));
  }
  const EntryDecodeStatus status =
      DecodeEntryDataInPieces(package, position, sizeField, kWholeEntryPieceBytes, [&](std::string_view piece) {
        output->append(piece);
        return true;
      });
  if (status != EntryDecodeStatus::kOk) output->resize(outputStart);
  return status;
}
