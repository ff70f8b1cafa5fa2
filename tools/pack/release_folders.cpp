#include "release_folders.h"

#include "byte_escapes.h"
#include "durable_files.h"
#include "pack_commands.h"
#include "platform/hex_and_decimal.h"
#include "whole_files.h"

namespace {

const char* const kPackageFolder = "download/c007";
const char* const kGroupPackages[2] = {"DW1006.DL", "DW1007B.DL"};

std::string Escaped(const std::string& version) {
  return EscapedBytesWith(
      version,
      [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
      },
      "_");
}

bool Holds(const std::filesystem::path& file, const std::string& bytes) {
  std::string held;
  return ReadWholeFile(file, &held) && held == bytes;
}

}  // namespace

std::filesystem::path ReleasesFolder(const std::filesystem::path& server) { return server / "www" / "releases"; }

std::string ReleaseFolderName(const UpdateStatement& statement) {
  return Escaped(statement.legacy.version) + "+" + Escaped(statement.later.version) + "+" +
         LowerHex(statement.legacy.sha256.data(), 4) + LowerHex(statement.later.sha256.data(), 4);
}

void PutReleasePackages(const std::filesystem::path& server, const std::string& name, const std::string& legacyBytes,
                        const std::string& laterBytes) {
  const std::filesystem::path releases = ReleasesFolder(server);
  const std::filesystem::path folder = releases / name;
  const std::string* bytes[2] = {&legacyBytes, &laterBytes};
  std::error_code error;
  if (std::filesystem::exists(folder, error)) {
    for (int group = 0; group < 2; ++group) {
      if (!Holds(folder / kPackageFolder / kGroupPackages[group], *bytes[group])) {
        throw PackError(folder.string() + " holds another " + kGroupPackages[group] + " than the release its name "
                        "tells (changed by hand?); nothing was changed. Remove the folder once no configuration "
                        "names it, or publish with other packages");
      }
    }
    return;
  }
  if (!std::filesystem::is_directory(releases, error)) {
    MakeFolder(releases);
  }
  // A folder of this name left by a run that was stopped is this tool's own.
  const std::filesystem::path temporary = releases / (".new-" + name);
  std::filesystem::remove_all(temporary, error);
  if (error) throw PackError("cannot remove " + temporary.string() + ": " + error.message());
  MakeFolder(temporary);
  MakeFolder(temporary / "download");
  MakeFolder(temporary / kPackageFolder);
  for (int group = 0; group < 2; ++group) WriteFileDurably(temporary / kPackageFolder / kGroupPackages[group], *bytes[group]);
  SyncFolder(temporary / kPackageFolder);
  SyncFolder(temporary / "download");
  SyncFolder(temporary);
  RenameOver(temporary, folder);
}
