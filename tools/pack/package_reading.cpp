#include "package_reading.h"

#include "host_names.h"
#include "pack_commands.h"
#include "whole_files.h"

std::string ReadPackageFile(const std::filesystem::path& path) {
  std::string package;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || !ReadWholeFile(path, &package)) {
    throw PackError(DisplayPath(path) + ": cannot be read");
  }
  return package;
}

bool ReadsCompletely(std::string_view package, bool legacy) {
  SeededGroupLists lists;
  return WalkPackage(package, legacy, lists.Refs(), nullptr).status == PackageWalkStatus::kComplete;
}

void ThrowWalkFailure(const std::filesystem::path& path, std::string_view package, bool legacy,
                      const PackageWalkResult& result) {
  std::string message = DisplayPath(path) + ": ";
  if (result.status == PackageWalkStatus::kUnsafeName) {
    message += "a group list file names \"" + DisplayName(result.name) +
               "\", which is not a plain file name; the updater refuses such a package";
  } else {
    message += "the package ends before entry " + std::to_string(result.entriesRead + 1) + " (\"" +
               DisplayName(result.name) + "\") is complete (read up to byte " +
               std::to_string(result.endPosition) + " of " + std::to_string(package.size()) +
               "): it is cut short or damaged";
    if (ReadsCompletely(package, !legacy)) {
      message += std::string("; it reads completely as a package for ") +
                 (legacy ? "--later" : "--legacy") + " systems";
    }
  }
  throw PackError(message);
}
