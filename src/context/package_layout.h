// The fixed frame of every package: three groups walked in this order, each
// starting from its group list file, then the main executable and, on later
// systems only, the companion executables.
#pragma once

#include <array>
#include <string_view>

constexpr int kHelpGroup = 1;
constexpr int kSamplesGroup = 2;
constexpr int kImagesGroup = 3;
constexpr int kGroupCount = 3;

// Indexed by group number - 1.
constexpr std::array<std::string_view, kGroupCount> kGroupListFiles = {"help.txt", "samples.txt",
                                                                       "images.txt"};
// The group's folder under the installation folder.
constexpr std::array<std::string_view, kGroupCount> kGroupFolders = {"help", "samples", "images"};

// What stands between the installation folder and a group file's name.
constexpr std::array<std::string_view, kGroupCount> kGroupFolderParts = {"\\help\\", "\\samples\\",
                                                                         "\\images\\"};

constexpr std::string_view kMainExecutable = "durvane.exe";
// The product's own updater, which takes over after an update on a later system.
constexpr std::string_view kCompanionUpdater = "durupdate.exe";
// The companion executables of later systems, in the order they are installed.
constexpr std::string_view kCompanionSpare = "durupd_.exe";
constexpr std::string_view kHelpRefresher = "irefr.exe";
constexpr std::string_view kPreloader = "durPre.exe";
constexpr std::array<std::string_view, 4> kCompanionExecutables = {kCompanionUpdater, kCompanionSpare, kHelpRefresher,
                                                                   kPreloader};
// The one executable installed into the help folder; the others go into the
// installation folder itself.
constexpr std::string_view kHelpFolderExecutable = kHelpRefresher;

// Whether an update removes the installed copy of an executable before it
// copies the new one in; the others are added only where none exists.
constexpr bool ReplacesWhatIsInstalled(std::string_view executable) {
  return executable != kCompanionSpare && executable != kPreloader;
}

// The folder part of an entry's installed path: InstallDir + part + name.
// group: 1 to 3 for a group's entry, 0 for an executable.
constexpr std::string_view InstalledFolderPart(int group, std::string_view name) {
  if (group >= 1 && group <= kGroupCount) return kGroupFolderParts[static_cast<size_t>(group - 1)];
  return name == kHelpFolderExecutable ? kGroupFolderParts[0] : std::string_view("\\");
}

// A group list file whose text is exactly this lists nothing.
constexpr std::string_view kEmptyGroupListText = "*****";
