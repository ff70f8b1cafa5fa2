// Shows bytes that are not printable ASCII as \xNN, for names and paths that
// the console cannot show as they are. The backslash is escaped too, so that
// a 0x5C trail byte cannot be mistaken for a separator.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string EscapedBytes(std::string_view bytes) {
  std::string shown;
  for (unsigned char byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F && byte != 0x5C) {
      shown += static_cast<char>(byte);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown;
}
