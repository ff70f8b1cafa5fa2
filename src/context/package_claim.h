// What the maker vouches for about one group's package: the version, where
// the server keeps it, and its exact size and digests. A signed statement
// carries one for each group of systems; the run keeps the one of its own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bytes.h"

struct PackageClaim {
  AnsiString version;  // the group's latest version
  AnsiString path;     // the package's server path, without the leading "/"
  uint32_t size = 0;   // the exact length of the package, 1 to 2^31 - 1
  std::array<uint8_t, 32> sha256{};
  std::array<uint8_t, 20> sha1{};
};
