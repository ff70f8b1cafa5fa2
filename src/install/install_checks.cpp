#include "install/install_checks.h"

#include "context/package_layout.h"

#include <map>
#include <string>

#include "install/private_names.h"
#include "install/update_destinations.h"
#include "install/update_record.h"
#include "install/verified_copy.h"
#include "package/package_names.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "texts.h"

namespace {

// The file that proves a group folder takes files; named as the staging
// files are, so that none can be there first.
constexpr char kProbePrefix[] = "quillmoor-probe";

struct GroupOfFiles {
  const std::vector<AnsiString>& names;
  const char* folder;  // without the separators around it
};

std::vector<GroupOfFiles> GroupsOf(const UpdateContext& context) {
  return {{context.groups.HelpFiles.Names(), kGroupFolders[kHelpGroup - 1].data()},
          {context.groups.SampleFiles.Names(), kGroupFolders[kSamplesGroup - 1].data()},
          {context.groups.ImageFiles.Names(), kGroupFolders[kImagesGroup - 1].data()}};
}

// Empty names are empty slots; list files are only deleted from TEMP.
bool IsGroupFile(const AnsiString& name) { return !name.empty() && !IsGroupListName(name); }

uint64_t SizeOrZero(const AnsiString& path) {
  uint64_t size = 0;
  return Files().fileSize(path, &size) ? size : 0;
}

// A write of the value the key already holds proves the right to write and
// changes nothing. A key without the value cannot be proven here; the
// settings writer reports its refusals itself.
bool MachineKeyTakesValues() {
  RegKey* key = Registry().open(RegRoot::LocalMachine, kSettingsKey, RegAccess::All, false);
  if (!key) return false;
  RegValue version;
  const bool writable = !Registry().query(key, "Version", &version) || Registry().set(key, "Version", version);
  Registry().close(key);
  return writable;
}

}  // namespace

std::vector<AnsiString> GroupFoldersWritten(const UpdateContext& context) {
  std::vector<AnsiString> folders;
  for (const GroupOfFiles& group : GroupsOf(context)) {
    bool written = !context.startup.LegacyOs && group.folder == kGroupFolders[kHelpGroup - 1];
    for (const AnsiString& name : group.names) written = written || IsGroupFile(name);
    if (written) folders.push_back(context.startup.InstallDir + "\\" + group.folder);
  }
  return folders;
}

FolderTexts RefusalFolderTexts() { return {kFolderMissing, kFolderNotWritable}; }
FolderTexts ResumeFolderTexts() { return {kResumeFolderMissing, kResumeFolderNotWritable}; }

AnsiString ProblemWithFolders(const UpdateContext& context, const FolderTexts& texts) {
  const AnsiString& installDir = context.startup.InstallDir;
  if (!Files().folderExists(installDir)) return FormatMessage1(texts.missing, installDir);
  for (const AnsiString& folder : GroupFoldersWritten(context)) {
    if (!Files().folderExists(folder) && Files().nameKind(folder) != NameKind::kNothing)
      return FormatMessage1(texts.notWritable, folder);
  }
  return AnsiString();
}

HeldInstallationFolders::~HeldInstallationFolders() {
  for (HeldFolder* folder : held_) Files().releaseFolder(folder, false);
  for (HeldFolder* folder : made_) Files().releaseFolder(folder, false);
}

AnsiString HeldInstallationFolders::Hold(const UpdateContext& context, const FolderTexts& texts) {
  HeldFolder* installation = Files().holdFolder(context.startup.InstallDir);
  if (!installation) return FormatMessage1(texts.notWritable, context.startup.InstallDir);
  held_.push_back(installation);
  for (const AnsiString& folder : GroupFoldersWritten(context)) {
    HeldFolder* held = Files().holdFolder(folder);
    if (held) {
      held_.push_back(held);
    } else if (Files().nameKind(folder) == NameKind::kNothing) {
      missing_.push_back(folder);  // made once the record is written
    } else {
      return FormatMessage1(texts.notWritable, folder);
    }
  }
  return AnsiString();
}

AnsiString HeldInstallationFolders::MakeMissingGroupFolders(const FolderTexts& texts) {
  for (const AnsiString& folder : missing_) {
    if (!Files().createFolder(folder)) return FormatMessage1(texts.notWritable, folder);
    HeldFolder* held = Files().holdFolder(folder);
    if (!held) {
      Files().removeName(folder);
      return FormatMessage1(texts.notWritable, folder);
    }
    made_.push_back(held);
  }
  missing_.clear();
  return AnsiString();
}

void HeldInstallationFolders::RemoveMadeFolders() {
  for (HeldFolder* folder : made_) Files().releaseFolder(folder, true);
  made_.clear();
}

AnsiString ProblemWithRoomOrRights(const UpdateContext& context, const TempCopies& copies, uint64_t keptBytes) {
  uint64_t added = 0;
  uint64_t removed = 0;
  for (const auto& [path, destination] : UpdateDestinations(context)) {
    const TempCopies::Copy* copy = copies.Find(destination.name);
    const uint64_t existing = SizeOrZero(path);
    if (destination.removedFirst) {
      removed += existing;
      if (copy) added += copy->size;
    } else if (copy && !Files().fileExists(path)) {
      added += copy->size;
    }
  }
  // The kept package, the record and the copy of the main executable are
  // written before anything is removed; the other old files are kept by a
  // rename, which takes no room, and are gone before the new ones are copied in.
  const uint64_t needed = keptBytes + (added > removed ? added - removed : 0);
  uint64_t free = 0;
  if (Files().freeBytes(context.startup.InstallDir, &free) && free < needed) {
    const uint64_t mib = (needed - free + 1024 * 1024 - 1) / (1024 * 1024);
    return FormatMessage1(kDiskFull, std::to_string(mib));
  }
  if (!MachineKeyTakesValues()) return kRegistryNotWritable;
  return AnsiString();
}

AnsiString ProblemWritingGroupFolders(const UpdateContext& context, const FolderTexts& texts) {
  for (const AnsiString& folder : GroupFoldersWritten(context)) {
    const AnsiString name = UnforeseeableName(kProbePrefix, ".tmp");
    HeldFile* probe = name.empty() ? nullptr : Files().createNew(folder + "\\" + name);
    if (!probe) return FormatMessage1(texts.notWritable, folder);
    Files().deleteHeldFile(probe);
  }
  return AnsiString();
}

AnsiString ProblemWithFixedNames(const AnsiString& installDir) {
  for (const AnsiString& path : {UpdateRecordPath(installDir), KeptPackagePath(installDir)}) {
    if (Files().nameKind(path) != NameKind::kNothing && !Files().removeName(path))
      return FormatMessage1(kNameTaken, path);
  }
  return AnsiString();
}

// The names are looked at as they are, never followed: removing a link, or
// one name of a file with others, leaves whatever it leads to as it was.
void RemoveInstallLeftovers(const AnsiString& installDir) {
  for (const char* part : {"", "\\help", "\\samples", "\\images"}) {
    const AnsiString folder = installDir + part;
    for (const char* prefix : {kProbePrefix, kStagingPrefix, kWritingPrefix}) {
      std::vector<std::string> names;
      if (!Files().listNames(folder, prefix, &names)) continue;
      for (const std::string& name : names) Files().removeName(folder + "\\" + name);
    }
  }
}
