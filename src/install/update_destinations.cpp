#include "install/update_destinations.h"

#include "context/package_layout.h"
#include "install/plain_files.h"
#include "package/package_names.h"
#include "platform/files.h"

namespace {

// Empty names are empty slots; list files are only deleted from TEMP.
bool IsGroupFile(const AnsiString& name) { return !name.empty() && !IsGroupListName(name); }

bool CanBeOpened(const AnsiString& path) {
  uint64_t size = 0;
  HeldFile* file = Files().openPlainFile(path, UINT64_MAX, &size);
  if (file) Files().closeFile(file);
  return file != nullptr;
}

}  // namespace

std::map<AnsiString, UpdateDestination> UpdateDestinations(const UpdateContext& context) {
  const AnsiString& installDir = context.startup.InstallDir;
  std::map<AnsiString, UpdateDestination> all;
  const auto add = [&](const AnsiString& place, const AnsiString& name, bool removedFirst) {
    all.emplace(installDir + place, UpdateDestination{name, place, removedFirst});
  };
  add("\\" + AnsiString(kMainExecutable), AnsiString(kMainExecutable), true);
  if (!context.startup.LegacyOs) {
    for (std::string_view companion : kCompanionExecutables)
      add(AnsiString(InstalledFolderPart(0, companion)) + AnsiString(companion), AnsiString(companion),
          ReplacesWhatIsInstalled(companion));
  }
  const std::vector<AnsiString>* lists[] = {&context.groups.HelpFiles.Names(), &context.groups.SampleFiles.Names(),
                                            &context.groups.ImageFiles.Names()};
  for (int group = 0; group < kGroupCount; ++group) {
    for (const AnsiString& name : *lists[group])
      if (IsGroupFile(name)) add(AnsiString(kGroupFolderParts[group]) + name, name, true);
  }
  return all;
}

bool MakeKeepList(const UpdateContext& context, const std::vector<AnsiString>& foldersToMake, DigestKind kind,
                  KeepList* list, AnsiString* unreadable) {
  const AnsiString& installDir = context.startup.InstallDir;
  KeepList made;
  made.digestKind = kind;
  for (const auto& [path, destination] : UpdateDestinations(context)) {
    const NameKind name = Files().nameKind(path);
    if (name == NameKind::kNothing) {
      made.added.push_back(destination.place);
    } else if (destination.removedFirst && name != NameKind::kFile) {
      // A link, a file with other names or a folder is no file of the
      // product's: nothing of it is kept, and an undo removes what the
      // update put in its place.
      made.added.push_back(destination.place);
    } else if (destination.removedFirst) {
      KeptFile kept{destination.place, Files().isReadOnly(path), true, 0, {}};
      // The running product may hold its main executable so that it cannot
      // be opened: it is read when it is kept, once the user has closed the
      // product. Any other failure, of any file, refuses the update.
      if (destination.name == AnsiString(kMainExecutable) && !CanBeOpened(path)) {
        kept.read = false;
      } else if (!DigestOfPlainFile(path, UINT64_MAX, kind, &kept.size, &kept.digest)) {
        *unreadable = path;
        return false;
      }
      made.kept.push_back(std::move(kept));
    } else if (destination.name == AnsiString(kPreloader) && Files().isReadOnly(path)) {
      made.readOnlyCleared.push_back(destination.place);
    }
  }
  for (const AnsiString& folder : foldersToMake) made.foldersMade.push_back(folder.substr(installDir.size()));
  *list = std::move(made);
  return true;
}
