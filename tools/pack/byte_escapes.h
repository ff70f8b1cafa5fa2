// Shows bytes that are not printable ASCII as \xNN, for names and paths that
// the console cannot show as they are. The backslash is escaped too, so that
// a 0x5C trail byte cannot be mistaken for a separator.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The bytes with each one that plain() refuses written as the prefix and
// its two hex digits (upper case).
template <typename Plain>
std::string EscapedBytesWith(std::string_view bytes, Plain plain, const char* prefix) {
  std::string shown;
  for (unsigned char byte : bytes) {
    if (plain(byte)) {
      shown += static_cast<char>(byte);
    } else {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", byte);
      shown += prefix;
      shown += digits;
    }
  }
  return shown;
}

inline std::string EscapedBytes(std::string_view bytes) {
  return EscapedBytesWith(bytes, [](unsigned char byte) { return byte >= 0x20 && byte < 0x7F && byte != 0x5C; }, "\\x");
}
