#include "package/word_run_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr size_t kWordBytes = 4;
constexpr uint32_t kMaxCount = 255;
// The encoder walks literal stretches in steps of this size, and the decoder
// copies them in such steps: the most one step writes.
constexpr size_t kStretchPiece = 16 * 1024;

// Words are only ever compared for equality, and two 4-byte groups are equal
// as little-endian values exactly when they are equal in native order, so a
// plain native load gives the same answers on any host.
uint32_t LoadWord(const unsigned char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, kWordBytes);
  return word;
}

constexpr size_t kBlockWords = 16;

#if defined(__SSE2__) || defined(__ARM_NEON)
// Four words side by side, compared lane by lane in one instruction where
// the processor has 16-byte vectors (GCC's and Clang's vector extension).
using WordLanes = uint32_t __attribute__((vector_size(16)));
constexpr size_t kLaneWords = sizeof(WordLanes) / kWordBytes;

// Whether any of the kBlockWords words at `words` equals the word before it:
// the block against itself one word earlier, lane by lane, without a branch.
bool BlockHasRepeat(const unsigned char* words) {
  WordLanes equal{};
  for (size_t i = 0; i < kBlockWords; i += kLaneWords) {
    WordLanes current, before;
    std::memcpy(&current, words + i * kWordBytes, sizeof current);
    std::memcpy(&before, words + i * kWordBytes - kWordBytes, sizeof before);
    equal |= reinterpret_cast<WordLanes>(current == before);
  }
  uint64_t halves[2];
  std::memcpy(halves, &equal, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}
#else
// Whether any of the kBlockWords words at `words` equals the word before it.
// Each 8-byte load XORed with the same load one word earlier holds two word
// differences; a zero 32-bit lane among them marks a repeat, found with the
// usual borrow test (exact as to whether a zero lane exists). No branch per
// word, so the common case of no repeat stays fast whatever the compiler.
bool BlockHasRepeat(const unsigned char* words) {
  constexpr uint64_t kLaneOnes = 0x0000000100000001ull;
  constexpr uint64_t kLaneHighBits = 0x8000000080000000ull;
  uint64_t zeroLanes = 0;
  for (size_t i = 0; i < kBlockWords; i += 2) {
    uint64_t current, before;
    std::memcpy(&current, words + i * kWordBytes, sizeof current);
    std::memcpy(&before, words + i * kWordBytes - kWordBytes, sizeof before);
    const uint64_t difference = current ^ before;
    zeroLanes |= (difference - kLaneOnes) & ~difference & kLaneHighBits;
  }
  return zeroLanes != 0;
}
#endif

// Whether all kBlockWords words at `words` equal `word`.
bool BlockRepeats(const unsigned char* words, const unsigned char* word) {
  uint64_t pair;
  std::memcpy(&pair, word, kWordBytes);
  std::memcpy(reinterpret_cast<unsigned char*>(&pair) + kWordBytes, word, kWordBytes);
  uint64_t differences = 0;
  for (size_t i = 0; i < kBlockWords; i += 2) {
    uint64_t current;
    std::memcpy(&current, words + i * kWordBytes, sizeof current);
    differences |= current ^ pair;
  }
  return differences == 0;
}

// The end of a stretch of literal words that starts with a literal at
// `start`: each further word is literal while it differs from the one before
// it. Blocks of words are checked at once while they hold no repeat.
size_t LiteralStretchEnd(const unsigned char* data, size_t start, size_t limit) {
  size_t end = start + kWordBytes;
  while (end + kBlockWords * kWordBytes <= limit && !BlockHasRepeat(data + end)) {
    end += kBlockWords * kWordBytes;
  }
  while (end + kWordBytes <= limit && LoadWord(data + end) != LoadWord(data + end - kWordBytes)) {
    end += kWordBytes;
  }
  return end;
}

// Walks the shortest encoding of content as the decoder will meet it: runs of
// literal words (each differs from the one before it, or follows a run) and
// pairs (a word equal to the previous literal, with a count of further
// copies), then the trailing 1 to 3 bytes as a literal piece.
// onLiteral(offset, length) and onPair(offset, count) receive content offsets.
template <typename OnLiteral, typename OnPair>
void ForEachEncodedPiece(std::string_view content, OnLiteral onLiteral, OnPair onPair) {
  const auto* data = reinterpret_cast<const unsigned char*>(content.data());
  const size_t wordEnd = content.size() - content.size() % kWordBytes;
  uint32_t previous = 0;
  bool runOpen = false;
  size_t at = 0;
  while (at < wordEnd) {
    const uint32_t word = LoadWord(data + at);
    if (word == previous && !runOpen) {
      size_t next = at + kWordBytes;
      uint32_t count = 0;
      while (count + kBlockWords <= kMaxCount && next + kBlockWords * kWordBytes <= wordEnd &&
             BlockRepeats(data + next, data + at)) {
        next += kBlockWords * kWordBytes;
        count += kBlockWords;
      }
      while (count < kMaxCount && next < wordEnd && LoadWord(data + next) == word) {
        next += kWordBytes;
        ++count;
      }
      onPair(at, count);
      runOpen = true;
      at = next;
      continue;
    }
    const size_t end = LiteralStretchEnd(data, at, std::min(wordEnd, at + kStretchPiece));
    onLiteral(at, end - at);
    previous = LoadWord(data + end - kWordBytes);
    runOpen = false;
    at = end;
  }
  if (wordEnd < content.size()) onLiteral(wordEnd, content.size() - wordEnd);
}

}  // namespace

uint32_t SizeFieldMagnitude(int32_t sizeField) {
  if (sizeField == std::numeric_limits<int32_t>::min()) return 0;
  return sizeField < 0 ? static_cast<uint32_t>(-sizeField) : static_cast<uint32_t>(sizeField);
}

bool ReadSizeField(std::string_view package, size_t* position, int32_t* sizeField) {
  if (*position > package.size() || package.size() - *position < kWordBytes) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(package.data()) + *position;
  const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 |
                         static_cast<uint32_t>(bytes[3]) << 24;
  *sizeField = static_cast<int32_t>(value);
  *position += kWordBytes;
  return true;
}

namespace {

// The most one step of the decoder writes: a literal stretch, or a pair's
// 256 copies of its word (1 KiB). Fills store whole 16-byte patterns and may
// write up to kFillSlack bytes past their end, into room that the next step
// overwrites or that lies past the output's end.
constexpr size_t kMaxStepBytes = std::max<size_t>(kStretchPiece, (kMaxCount + 1) * kWordBytes);
constexpr size_t kFillPattern = 16;
constexpr size_t kFillSlack = kFillPattern;

// Writes `copies` copies of the 4 bytes at word to out, whole patterns at a
// time: runs are long, and a store of 16 bytes costs what one of 4 does.
void FillWordCopies(char* out, const unsigned char* word, size_t copies) {
  char pattern[kFillPattern];
  for (size_t i = 0; i < kFillPattern; i += kWordBytes) std::memcpy(pattern + i, word, kWordBytes);
  const size_t bytes = copies * kWordBytes;
  for (size_t at = 0; at < bytes; at += kFillPattern) std::memcpy(out + at, pattern, kFillPattern);
}

// Where decoded bytes go: one buffer that the decoder writes directly and
// that is handed to onPiece whenever it holds at least flushAt bytes, then
// reused. Room() makes sure a step (kMaxStepBytes, and kFillSlack past them)
// can be written at End(), handing the buffer on first when it must (false:
// the receiver asked to stop); Advance() counts what a step wrote; Finish()
// hands on the rest.
// The buffer is no larger than the entry can fill: a small entry, as most
// are, takes a small one.
class PieceOutput {
 public:
  PieceOutput(size_t flushAt, uint64_t mostDecoded, const std::function<bool(std::string_view)>& onPiece)
      : flushAt_(flushAt),
        buffer_(new char[static_cast<size_t>(std::min<uint64_t>(flushAt + kMaxStepBytes, mostDecoded)) + kFillSlack]),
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
      const size_t copies = 1 + size_t{data[countAt]};
      FillWordCopies(output.End(), data + consumed, copies);
      output.Advance(copies * kWordBytes);
      consumed = countAt + 1;
      runOpen = true;
      continue;
    }
    // A literal, and so is every following word that differs from the one
    // before it. A stretch as long as a whole piece goes on as the package
    // holds it, with no copy (compressed pictures and archives inside a
    // package are such stretches); a shorter one, or the part of one that
    // fills the buffer up, is copied in steps of at most kStretchPiece.
    const size_t stretchEnd = LiteralStretchEnd(data, consumed, magnitude);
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

}  // namespace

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

EntryDecodeStatus DecodeEntryDataInPieces(std::string_view package, size_t* position,
                                          int32_t sizeField, size_t pieceBytes,
                                          const std::function<bool(std::string_view piece)>& onPiece) {
  // Each pair (a word and its count byte, which may lie one byte past the
  // magnitude) gives at most 256 words; every other byte gives itself.
  const uint64_t consumable = uint64_t{SizeFieldMagnitude(sizeField)} + 1;
  const uint64_t mostDecoded = consumable / (kWordBytes + 1) * (kMaxCount + 1) * kWordBytes + consumable;
  PieceOutput out(std::max<size_t>(pieceBytes, 1), mostDecoded, onPiece);
  return DecodeEntry(package, position, sizeField, out);
}

uint64_t EncodedEntryLength(std::string_view content) {
  uint64_t length = 0;
  ForEachEncodedPiece(
      content, [&](size_t, size_t bytes) { length += bytes; },
      [&](size_t, uint32_t) { length += kWordBytes + 1; });
  return length;
}

void EncodeEntryData(std::string_view content, std::string* encoded) {
  ForEachEncodedPiece(
      content, [&](size_t offset, size_t bytes) { encoded->append(content.substr(offset, bytes)); },
      [&](size_t offset, uint32_t count) {
        encoded->append(content.substr(offset, kWordBytes));
        encoded->push_back(static_cast<char>(count));
      });
}

bool AppendEncodedEntry(std::string_view content, std::string* package) {
  const uint64_t length = EncodedEntryLength(content);
  if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  package->reserve(package->size() + kWordBytes + length);
  AppendSizeField(static_cast<int32_t>(length), package);
  EncodeEntryData(content, package);
  return true;
}

void AppendSizeField(int32_t sizeField, std::string* package) {
  const auto value = static_cast<uint32_t>(sizeField);
  const char bytes[kWordBytes] = {
      static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
      static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  package->append(bytes, kWordBytes);
}
