// unpack: the entries of a package as files. By default they are laid out
// like an installation (group files in help/, samples/ and images/, the
// executables beside them, group list files left out), so that unpacking a
// built package gives back the folder it was built from. With --flat every
// named entry, group list files included, lands in the folder itself, as the
// updater writes them into its TEMP folder.
#include <iostream>
#include <string>
#include <vector>

#include "host_names.h"
#include "pack_commands.h"
#include "context/package_layout.h"
#include "package_reading.h"
#include "whole_files.h"

namespace fs = std::filesystem;

namespace {

struct OutputFile {
  fs::path path;
  std::string content;
};

fs::path HostName(std::string_view name) {
  fs::path hostName;
  if (!PackageNameToHostName(name, &hostName)) {
    throw PackError("\"" + DisplayName(name) + "\": not a valid code page 932 name");
  }
  return hostName;
}

// The place of an entry in the output folder; an empty path when the entry is
// not written.
fs::path PlaceOf(const PackageEntry& entry, const fs::path& root, bool flat) {
  if (entry.EmptySlot()) return {};  // the walk has refused every name Windows would not take
  if (flat || entry.group == 0) return root / HostName(entry.name);
  if (entry.groupList) return {};
  return root / fs::path(std::string(kGroupFolders[entry.group - 1])) / HostName(entry.name);
}

void PrepareOutputFolder(const fs::path& root, bool flat) {
  std::error_code error;
  if (fs::exists(root, error)) {
    if (!fs::is_directory(root, error)) throw PackError(DisplayPath(root) + ": not a folder");
    if (!fs::is_empty(root, error)) {
      throw PackError(DisplayPath(root) + ": not empty; unpack writes into a new or empty folder");
    }
  }
  fs::create_directories(root, error);
  if (error) throw PackError(DisplayPath(root) + ": cannot be created");
  if (flat) return;
  for (std::string_view folder : kGroupFolders) {
    fs::create_directory(root / fs::path(std::string(folder)), error);
    if (error)
      throw PackError(DisplayPath(root / fs::path(std::string(folder))) + ": cannot be created");
  }
}

}  // namespace

int RunUnpack(const PackOptions& options) {
  const std::string package = ReadPackageFile(options.input);
  // The whole package is read before anything is written, so that a damaged
  // one leaves no partial output behind.
  std::vector<OutputFile> files;
  const PackageWalkResult result =
      WalkForTool(options.input, package, options.legacy, [&](const PackageEntry& entry) {
        fs::path place = PlaceOf(entry, options.output, options.flat);
        if (!place.empty()) files.push_back({std::move(place), std::string(entry.content)});
      });

  PrepareOutputFolder(options.output, options.flat);
  for (const OutputFile& file : files) {
    if (!WriteWholeFile(file.path, file.content)) {
      throw PackError(DisplayPath(file.path) + ": cannot be written");
    }
  }
  std::cout << "unpacked " << result.entriesRead << " entries into " << DisplayPath(options.output)
            << "\n";
  return 0;
}
