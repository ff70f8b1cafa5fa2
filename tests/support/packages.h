// The packages of the tests, all built one way: each entry its size field
// and its content as the package encoder writes it (content in which no
// 4-byte word repeats the one before is written as it stands), in the order
// the decoder reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

// An entry with the name "" is an empty slot: a size field alone. The name
// of any other entry only says what it is; the group lists name the files.
struct EntryContent {
  std::string name;
  std::string content;
};

std::string BuildPackage(const std::vector<EntryContent>& entries);

// Deterministic bytes with zero bytes among them, which must pass through
// unchanged.
std::string PackageBytes(size_t size, uint32_t seed = 1);
// The same without zero bytes, so that no word is zero or repeats by chance:
// the content of a program file.
std::string ProgramBytes(size_t size, uint32_t seed);

// A later-system package: help (a.htm, HELP.TXT, x.txt.htm), samples
// (s.dat), images (i.bmp), then the main executable and, for a later system,
// the four companions.
std::vector<EntryContent> FullPackage(bool later);

// The smallest complete packages: three group lists that name nothing, the
// main executable, and for a later system the four companion executables.
struct LaterPackage {
  std::string mainExe = ProgramBytes(4000, 11);
  std::string bytes() const;
};
struct LegacyPackage {
  std::string mainExe = ProgramBytes(3000, 12);
  std::string bytes() const;
};

}  // namespace qmtest
