#include "install/file_replacement.h"

#include <set>

#include "install/kept_files.h"
#include "install/verified_copy.h"
#include "package/package_names.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// Empty names stand for empty slots of the package: there is no file to handle.
bool IsGroupFile(const AnsiString& name) { return !name.empty() && !IsGroupListName(name); }

void SetAttributes(const AnsiString& path, uint32_t attributes) { Files().setAttributes(path, attributes); }
bool Delete(const AnsiString& path) { return Files().deleteFile(path); }

struct Group {
  const std::vector<AnsiString>& names;
  const char* folder;  // the group folder part, between InstallDir and the name
  bool readOnly;       // help files are installed read-only
};

class Replacement {
 public:
  Replacement(UpdateContext& context, StepObserver& observer, TempCopies& copies, KeptFolder* kept)
      : context_(context), observer_(observer), copies_(copies), kept_(kept) {}

  ReplacementResult Run();

 private:
  // Copies a new file in from its temporary copy. A destination installed
  // before in this run (a name listed twice) is in place already.
  void Install(const AnsiString& name, const AnsiString& destination, bool onlyWhereMissing) {
    if (!installed_.insert(destination).second) return;
    const TempCopies::Copy* copy = copies_.Find(name);
    const CopyResult result =
        copy ? InstallCopy(*copy, copies_.DigestKindOfCopies(), destination) : CopyResult::kFailed;
    if (result == CopyResult::kInstalled) return;
    // A file installed only where none exists: a copy onto an existing one is no failure.
    if (result == CopyResult::kDestinationExists && onlyWhereMissing) return;
    if (result_.complete) result_.firstMissing = destination;
    result_.complete = false;
  }

  // An executable's temporary copy goes right after its copy, unless a group
  // lists the same name: that group's file is copied from it later.
  void ReleaseExecutable(const AnsiString& name) {
    if (!listedInGroup_.count(name)) copies_.Release(name);
  }

  // Keeps the file at place (below InstallDir) before it is removed; false
  // when it stays and must not be removed.
  bool Keep(const AnsiString& place, bool copy) { return !kept_ || kept_->Keep(place, copy); }
  // Keeps the installed file at place, then removes whatever is left there,
  // with the steps and the pause of a removal either way. One that cannot
  // be kept stays.
  void KeepAndRemove(const AnsiString& place) {
    if (!Keep(place, false)) return;
    const AnsiString path = context_.startup.InstallDir + place;
    SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
    Sleep(100);
    Delete(path);
  }

  enum class KeepingMain { kKept, kNotKept, kProductNotClosed };
  KeepingMain KeepMainExecutable(const AnsiString& mainExe);
  bool MakeRoomForMainExecutable(const AnsiString& mainExe);
  void RemoveInstalledGroupFiles(const Group& group);
  void InstallCompanions();
  void InstallGroupFiles(const Group& group);
  void DeleteTemporaryCopies(const Group& group);

  UpdateContext& context_;
  StepObserver& observer_;
  TempCopies& copies_;
  KeptFolder* kept_;
  ReplacementResult result_;
  std::set<AnsiString> installed_;      // destinations, as group folder and name
  std::set<AnsiString> listedInGroup_;  // every name the group lists hold
};

// The old main executable is copied, not moved, before it goes: the
// running product may hold it, and goes on running from it until the user
// closes it. Where the product holds it so that it cannot even be read, the
// user is asked to close it, as for its removal.
Replacement::KeepingMain Replacement::KeepMainExecutable(const AnsiString& mainExe) {
  while (!Keep("\\" + AnsiString(kMainExecutable), true)) {
    uint64_t size = 0;
    HeldFile* readable = Files().openPlainFile(mainExe, UINT64_MAX, &size);
    if (readable) Files().closeFile(readable);
    if (readable || !Files().fileExists(mainExe)) return KeepingMain::kNotKept;
    if (!observer_.ProductClosedOnRequest()) return KeepingMain::kProductNotClosed;
  }
  return KeepingMain::kKept;
}

// The old main executable must go before anything else is touched: the
// running product holds it, and the user is asked to close it, until it is
// gone or no one will (false). Then it is as it was: read-only again where
// it was, so that an update given up changed nothing.
bool Replacement::MakeRoomForMainExecutable(const AnsiString& mainExe) {
  const bool readOnly = Files().isReadOnly(mainExe);
  SetAttributes(mainExe, FILE_ATTRIBUTE_NORMAL);
  Sleep(100);
  if (Files().fileExists(mainExe)) {
    while (!Delete(mainExe)) {
      if (observer_.ProductClosedOnRequest()) continue;
      if (readOnly) SetAttributes(mainExe, FILE_ATTRIBUTE_READONLY);
      return false;
    }
  }
  return true;
}

void Replacement::RemoveInstalledGroupFiles(const Group& group) {
  for (const AnsiString& name : group.names) {
    if (!IsGroupFile(name)) continue;
    KeepAndRemove(group.folder + name);
    observer_.StillWorking();
  }
}

// The companion executables of later systems.
void Replacement::InstallCompanions() {
  const AnsiString& installDir = context_.startup.InstallDir;
  const AnsiString companion = installDir + "\\" + AnsiString(kCompanionUpdater);
  if (Files().fileExists(companion)) KeepAndRemove("\\" + AnsiString(kCompanionUpdater));
  Install(AnsiString(kCompanionUpdater), companion, false);
  ReleaseExecutable(AnsiString(kCompanionUpdater));
  Sleep(100);

  Install(AnsiString(kCompanionSpare), installDir + "\\" + AnsiString(kCompanionSpare), true);
  ReleaseExecutable(AnsiString(kCompanionSpare));
  Sleep(100);

  const AnsiString refresherPlace = AnsiString(InstalledFolderPart(0, kHelpRefresher)) + AnsiString(kHelpRefresher);
  const AnsiString refresher = installDir + refresherPlace;
  KeepAndRemove(refresherPlace);
  Install(AnsiString(kHelpRefresher), refresher, false);
  ReleaseExecutable(AnsiString(kHelpRefresher));
  Sleep(100);

  const AnsiString preloader = installDir + "\\" + AnsiString(kPreloader);
  SetAttributes(preloader, FILE_ATTRIBUTE_NORMAL);
  Sleep(100);
  Install(AnsiString(kPreloader), preloader, true);
  ReleaseExecutable(AnsiString(kPreloader));
}

// Help files are made read-only, also where the copy failed.
void Replacement::InstallGroupFiles(const Group& group) {
  for (const AnsiString& name : group.names) {
    if (!IsGroupFile(name)) continue;
    const AnsiString destination = context_.startup.InstallDir + group.folder + name;
    Install(name, destination, false);
    if (group.readOnly) SetAttributes(destination, FILE_ATTRIBUTE_READONLY);
    observer_.StillWorking();
  }
}

// List files included.
void Replacement::DeleteTemporaryCopies(const Group& group) {
  for (const AnsiString& name : group.names) {
    if (name.empty()) continue;
    copies_.Release(name);
    observer_.StillWorking();
  }
}

ReplacementResult Replacement::Run() {
  const Group groups[] = {{context_.groups.HelpFiles.Names(), kGroupFolderParts[kHelpGroup - 1].data(), true},
                          {context_.groups.SampleFiles.Names(), kGroupFolderParts[kSamplesGroup - 1].data(), false},
                          {context_.groups.ImageFiles.Names(), kGroupFolderParts[kImagesGroup - 1].data(), false}};
  for (const Group& group : groups) listedInGroup_.insert(group.names.begin(), group.names.end());

  const AnsiString mainExe = context_.startup.InstallDir + "\\" + AnsiString(kMainExecutable);
  const KeepingMain kept = KeepMainExecutable(mainExe);
  if (kept == KeepingMain::kNotKept) {
    copies_.ReleaseAll();
    result_.notKept = mainExe;
    return result_;
  }
  if (kept == KeepingMain::kProductNotClosed || !MakeRoomForMainExecutable(mainExe)) {
    copies_.ReleaseAll();
    result_.givenUp = true;
    return result_;
  }

  observer_.Entering(UpdateStage::kRemovingOldFiles);
  for (const Group& group : groups) RemoveInstalledGroupFiles(group);

  observer_.Entering(UpdateStage::kInstallingNewFiles);
  Sleep(10000);

  Install(AnsiString(kMainExecutable), mainExe, false);
  ReleaseExecutable(AnsiString(kMainExecutable));

  if (!context_.startup.LegacyOs) InstallCompanions();
  for (const Group& group : groups) InstallGroupFiles(group);
  for (const Group& group : groups) DeleteTemporaryCopies(group);
  copies_.ReleaseAll();  // the executables a group also listed
  return result_;
}

}  // namespace

ReplacementResult ReplaceProductFiles(UpdateContext& context, StepObserver& observer, TempCopies& copies,
                                      KeptFolder* kept) {
  return Replacement(context, observer, copies, kept).Run();
}
