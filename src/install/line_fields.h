// The pieces the updater's own text files are made of: one item a line,
// fields split at single blanks, bytes of any kind written in hex so that
// none can break a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hex_and_decimal.h"

inline std::string HexField(const std::string& bytes) { return LowerHex(bytes.data(), bytes.size()); }
inline std::string HexField(const std::vector<uint8_t>& bytes) { return LowerHex(bytes.data(), bytes.size()); }

// The line's fields, split at single blanks.
inline std::vector<std::string> LineFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t blank = line.find(' ', start);
    fields.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) return fields;
    start = blank + 1;
  }
}

// A number as these files write it: decimal, no leading zero.
inline bool ParseFieldNumber(const std::string& text, uint64_t max, uint64_t* value) {
  return (text.size() == 1 || text[0] != '0') && ParseDecimal(text, max, value);
}
