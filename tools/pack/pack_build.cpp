// build: a package from a folder laid out like an installation. Each group
// starts with its group list file, which names the group's files sorted by
// their code page 932 bytes and separated by commas ("*****" when the group
// is empty); the files follow in that order, then the executables.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "host_names.h"
#include "pack_commands.h"
#include "context/package_layout.h"
#include "package/package_names.h"
#include "package/word_run_codec.h"
#include "temp_folder_names.h"
#include "whole_files.h"
#include "windows_file_names.h"

namespace fs = std::filesystem;

namespace {

struct GroupFile {
  std::string name;  // code page 932, as the package lists it
  fs::path path;
};

std::string PackageNameOf(const fs::path& path) {
  std::string name;
  if (!HostNameToPackageName(path.filename(), &name)) {
    throw PackError(DisplayPath(path) + ": the name has characters outside code page 932");
  }
  return name;
}

// A group file's name must survive the trip through the group list file and
// the updater's file handling, on a machine whose folders are as long as the
// reference machine's.
void CheckGroupFileName(const std::string& name, const fs::path& path, size_t group) {
  std::string problem = WindowsFileNameProblem(name);
  if (problem.empty() && !NameFitsInPaths(kReferenceFolders, kGroupFolderParts[group], name)) {
    problem = NameTooLongProblem();
  }
  if (problem.empty() && name.find(',') != std::string::npos) {
    problem = "a comma would split it in the group list file";
  }
  if (problem.empty() && IsGroupListName(name)) {
    problem = "a name containing \".txt\" is read as a group list file and never installed";
  }
  if (!problem.empty()) throw PackError(DisplayPath(path) + ": " + problem);
}

std::vector<GroupFile> CollectGroup(const fs::path& folder, size_t group) {
  std::vector<GroupFile> files;
  std::error_code error;
  if (!fs::exists(folder, error)) return files;  // a group without files
  if (!fs::is_directory(folder, error)) throw PackError(DisplayPath(folder) + ": not a folder");
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
    if (item.is_directory()) {
      throw PackError(DisplayPath(item.path()) +
                      ": group folders hold files only; the updater creates no sub-folders");
    }
    if (!item.is_regular_file()) throw PackError(DisplayPath(item.path()) + ": not a plain file");
    GroupFile file{PackageNameOf(item.path()), item.path()};
    CheckGroupFileName(file.name, file.path, group);
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(),
            [](const GroupFile& a, const GroupFile& b) { return a.name < b.name; });
  return files;
}

// Every entry is decoded into the one TEMP folder: no two names of the
// package, in whichever group, may be one file there.
void RefuseNamesThatMeetInTemp(const std::vector<std::vector<GroupFile>>& groups,
                               const std::vector<fs::path>& executables) {
  TempFolderNames names;
  auto add = [&](std::string_view name, const std::string& label) {
    if (const auto earlier = names.Add(name, label)) {
      throw PackError(*earlier + " and " + label +
                      ": the updater writes every file of the package into one TEMP folder, where "
                      "Windows takes the two names for one file (letter case does not count)");
    }
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    add(kGroupListFiles[g], "the group list file " + std::string(kGroupListFiles[g]));
    for (const GroupFile& file : groups[g]) add(file.name, DisplayPath(file.path));
  }
  for (const fs::path& executable : executables) add(PackageNameOf(executable), DisplayPath(executable));
}

std::string ListTextFor(const std::vector<GroupFile>& files) {
  if (files.empty()) return std::string(kEmptyGroupListText);
  std::string text;
  for (const GroupFile& file : files) {
    if (!text.empty()) text += ',';
    text += file.name;
  }
  return text;
}

void AppendEntry(std::string_view content, const std::string& shownName, std::string* package) {
  if (!AppendEncodedEntry(content, package)) {
    throw PackError(shownName + ": too large for one package entry");
  }
}

void AppendFileEntry(const fs::path& path, std::string* package) {
  std::string content;
  if (!ReadWholeFile(path, &content)) throw PackError(DisplayPath(path) + ": cannot be read");
  AppendEntry(content, DisplayPath(path), package);
}

fs::path RequiredExecutable(const fs::path& root, std::string_view name, bool legacy) {
  const fs::path path = root / fs::path(std::string(name));
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    throw PackError(DisplayPath(path) + ": missing; a " +
                    (legacy ? std::string("--legacy") : std::string("--later")) +
                    " package needs it next to the group folders");
  }
  return path;
}

bool IsNamed(const fs::path& path, std::string_view name) {
  return path.filename() == fs::path(std::string(name));
}

// Anything else in the folder stays out of the package; say so, since a
// maker may have put a file in the wrong place.
void NoteUnusedItems(const fs::path& root, bool legacy) {
  for (const fs::directory_entry& item : fs::directory_iterator(root)) {
    const fs::path& path = item.path();
    bool used = IsNamed(path, kMainExecutable);
    for (std::string_view folder : kGroupFolders) used = used || IsNamed(path, folder);
    bool companion = false;
    for (std::string_view name : kCompanionExecutables)
      companion = companion || IsNamed(path, name);
    if (used || (companion && !legacy)) continue;
    std::cerr << "quillmoor-pack: note: " << DisplayPath(path) << " is left out"
              << (companion ? ": legacy systems receive no companion executables\n"
                            : ": it is not part of a package\n");
  }
}

}  // namespace

int RunBuild(const PackOptions& options) {
  const fs::path& root = options.input;
  std::error_code error;
  if (!fs::is_directory(root, error)) throw PackError(DisplayPath(root) + ": not a folder");

  std::vector<std::vector<GroupFile>> groups;
  for (size_t g = 0; g < kGroupFolders.size(); ++g) {
    groups.push_back(CollectGroup(root / fs::path(std::string(kGroupFolders[g])), g));
  }
  std::vector<fs::path> executables{RequiredExecutable(root, kMainExecutable, options.legacy)};
  if (!options.legacy) {
    for (std::string_view companion : kCompanionExecutables) {
      executables.push_back(RequiredExecutable(root, companion, options.legacy));
    }
  }
  NoteUnusedItems(root, options.legacy);
  RefuseNamesThatMeetInTemp(groups, executables);

  std::string package;
  size_t entries = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    AppendEntry(ListTextFor(groups[g]), std::string(kGroupListFiles[g]), &package);
    ++entries;
    for (const GroupFile& file : groups[g]) {
      AppendFileEntry(file.path, &package);
      ++entries;
    }
  }
  for (const fs::path& executable : executables) {
    AppendFileEntry(executable, &package);
    ++entries;
  }

  if (!WriteWholeFile(options.output, package)) {
    throw PackError(DisplayPath(options.output) + ": cannot be written");
  }
  std::cout << "wrote " << DisplayPath(options.output) << ": " << entries << " entries, "
            << package.size() << " bytes, for " << (options.legacy ? "legacy" : "later")
            << " systems (help " << groups[0].size() << ", samples " << groups[1].size()
            << ", images " << groups[2].size() << " files)\n";
  return 0;
}
