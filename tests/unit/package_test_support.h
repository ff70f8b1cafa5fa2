// Helpers for the package tests: byte literals, entries made by the encoder,
// and a reference decoder that follows the entry algorithm one byte at a
// time, against which the word-wise decoder is compared. The fuzz target
// uses the reference decoder too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "package/word_run_codec.h"

namespace package_test {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

inline std::string SizeField(int32_t value) {
  std::string bytes;
  AppendSizeField(value, &bytes);
  return bytes;
}

// A whole entry, size field included, as the encoder writes it.
inline std::string Entry(std::string_view content) {
  std::string bytes;
  AppendEncodedEntry(content, &bytes);
  return bytes;
}

inline std::string Repeated(std::string_view word, size_t copies) {
  std::string bytes;
  for (size_t i = 0; i < copies; ++i) bytes.append(word);
  return bytes;
}

// An entry of arbitrary data of fewer than maxLength bytes behind a size
// field of either sign, which may announce more than follows (a cut entry).
// Mostly bytes of a zero word and of "WXYZ", so that words often repeat.
struct ArbitraryEntry {
  std::string package;  // size field, then the data
  int32_t sizeField;
};

inline ArbitraryEntry MakeArbitraryEntry(std::mt19937& random, size_t maxLength) {
  const std::string words = std::string(4, '\0') + "WXYZ";
  std::string data;
  const size_t length = random() % maxLength;
  for (size_t i = 0; i < length; ++i) {
    const bool any = random() % 3 == 0;
    data.push_back(any ? static_cast<char>(random() % 256) : words[i % 4 + (random() % 2) * 4]);
  }
  const auto magnitude = static_cast<int32_t>(random() % (length + 3));
  const int32_t sizeField = random() % 2 ? magnitude : -magnitude;
  return {SizeField(sizeField) + data, sizeField};
}

struct ReferenceDecode {
  bool truncated = false;
  std::string output;
  size_t position = 0;  // behind the consumed bytes
};

// The entry algorithm as stated: one byte read at a time into a 4-byte group,
// the loop condition tested before each byte only, the count byte read
// without a test. A read past the buffer marks the entry as truncated.
inline ReferenceDecode ReferenceDecodeEntry(std::string_view package, size_t position,
                                            int32_t sizeField) {
  ReferenceDecode result;
  const int64_t magnitude =
      sizeField == INT32_MIN ? 0 : (sizeField < 0 ? -int64_t{sizeField} : int64_t{sizeField});
  uint32_t previous = 0;
  bool runOpen = false;
  int64_t consumed = 0;
  std::string group;
  auto readByte = [&](uint8_t* byte) {
    if (position >= package.size()) return false;
    *byte = static_cast<uint8_t>(package[position++]);
    ++consumed;
    return true;
  };
  while (consumed < magnitude) {
    uint8_t byte;
    if (!readByte(&byte)) {
      result.truncated = true;
      return result;
    }
    group.push_back(static_cast<char>(byte));
    if (group.size() < 4) continue;
    const uint32_t word = uint32_t{static_cast<uint8_t>(group[0])} |
                          uint32_t{static_cast<uint8_t>(group[1])} << 8 |
                          uint32_t{static_cast<uint8_t>(group[2])} << 16 |
                          uint32_t{static_cast<uint8_t>(group[3])} << 24;
    result.output += group;
    if (word == previous && !runOpen) {
      uint8_t count;
      if (!readByte(&count)) {
        result.truncated = true;
        return result;
      }
      for (int i = 0; i < count; ++i) result.output += group;
      runOpen = true;
    } else {
      previous = word;
      runOpen = false;
    }
    group.clear();
  }
  result.output += group;
  result.position = position;
  return result;
}

}  // namespace package_test
