// What list and unpack share: reading a package file, the group lists seeded
// as the updater seeds them, and a message for a package that cannot be read.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_walker.h"

struct SeededGroupLists {
  std::vector<std::string> help{"help.txt"};
  std::vector<std::string> samples{"samples.txt"};
  std::vector<std::string> images{"images.txt"};

  GroupListRefs Refs() { return GroupListRefs{help, samples, images}; }
};

// The whole package; throws PackError when it cannot be read.
std::string ReadPackageFile(const std::filesystem::path& path);

// True when the package's expected entries are all there for this kind of system.
bool ReadsCompletely(std::string_view package, bool legacy);

// The walk that list and unpack share, so that they refuse the same
// packages: calls onEntry for each entry in order, and throws PackError when
// the walk stops (ThrowWalkFailure) or when two entries would be one file in
// the updater's TEMP folder. Returns the complete walk.
PackageWalkResult WalkForTool(const std::filesystem::path& path, std::string_view package, bool legacy,
                              const std::function<void(const PackageEntry&)>& onEntry);

// Throws PackError saying where and why the walk stopped, with a hint when the
// package reads completely as one for the other kind of system.
[[noreturn]] void ThrowWalkFailure(const std::filesystem::path& path, std::string_view package,
                                   bool legacy, const PackageWalkResult& result);
