#include "support/packages.h"

#include <stdexcept>

#include "package/word_run_codec.h"

namespace qmtest {
namespace {

// The three group lists of a package whose groups hold no file.
std::vector<EntryContent> EmptyGroupLists() {
  return {{"help.txt", "*****"}, {"samples.txt", "*****"}, {"images.txt", "*****"}};
}

}  // namespace

std::string BuildPackage(const std::vector<EntryContent>& entries) {
  std::string package;
  for (const EntryContent& entry : entries) {
    if (entry.name.empty()) {
      AppendSizeField(0, &package);
    } else if (!AppendEncodedEntry(entry.content, &package)) {
      throw std::length_error("an entry larger than a size field can announce: " + entry.name);
    }
  }
  return package;
}

std::string PackageBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = (i % 7 == 3) ? '\0' : static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string ProgramBytes(size_t size, uint32_t seed) {
  std::string bytes = PackageBytes(size, seed);
  for (char& byte : bytes)
    if (byte == '\0') byte = 'Z';
  return bytes;
}

std::vector<EntryContent> FullPackage(bool later) {
  std::vector<EntryContent> entries = {
      {"help.txt", "a.htm,HELP.TXT,x.txt.htm"},
      {"a.htm", "new help"},
      {"HELP.TXT", "upper-case list name is a plain file"},
      {"x.txt.htm", "*****"},
      {"samples.txt", "s.dat"},
      {"s.dat", "new sample"},
      {"images.txt", "i.bmp"},
      {"i.bmp", std::string(5000, 'I')},
      {"durvane.exe", "new main " + std::string(3000, 'M')},
  };
  if (later) {
    for (const char* name : {"durupdate.exe", "durupd_.exe", "irefr.exe", "durPre.exe"})
      entries.push_back({name, std::string("new ") + name});
  }
  return entries;
}

std::string LaterPackage::bytes() const {
  std::vector<EntryContent> entries = EmptyGroupLists();
  entries.push_back({"durvane.exe", mainExe});
  uint32_t seed = 20;
  for (const char* companion : {"durupdate.exe", "durupd_.exe", "irefr.exe", "durPre.exe"})
    entries.push_back({companion, ProgramBytes(64, seed++)});
  return BuildPackage(entries);
}

std::string LegacyPackage::bytes() const {
  std::vector<EntryContent> entries = EmptyGroupLists();
  entries.push_back({"durvane.exe", mainExe});
  return BuildPackage(entries);
}

}  // namespace qmtest
