// Everything an update may change, as compared between runs: every file and
// folder below a host folder (the drive, or the installation alone) with its
// bytes and whether it is read-only, and the whole registry.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qmtest {

struct Machine {
  // Relative path -> bytes, " (read-only)" appended; a folder is "<folder>".
  std::map<std::string, std::string> files;
  std::string registry;
  bool operator==(const Machine&) const = default;
};

Machine Snapshot(const std::filesystem::path& folder);

// Every file with its size, then the registry.
std::string Describe(const Machine& machine);
// How a machine differs from another, file by file, and the first line of
// the registry that differs.
std::string Differences(const Machine& machine, const Machine& other);

}  // namespace qmtest
