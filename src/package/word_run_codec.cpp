// The size fields and the encoder of the word run encoding; the decoder is
// in word_run_decoder.cpp.
#include "package/word_run_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "package/word_lanes.h"

namespace {

using word_run::kBlockBytes;
using word_run::kBlockWords;
using word_run::kMaxCount;
using word_run::kStretchPiece;
using word_run::kWordBytes;
using word_run::LoadWord;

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
      while (count + kBlockWords <= kMaxCount && next + kBlockBytes <= wordEnd &&
             BlockRepeats(data + next, data + at)) {
        next += kBlockBytes;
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
    const size_t end =
        word_run::LiteralStretchEnd<word_run::PortableLanes>(data, at, std::min(wordEnd, at + kStretchPiece));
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
