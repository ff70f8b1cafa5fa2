// Held folders and private folders: what another program can do to them
// while they are held, and what they are made with.
#include <algorithm>
#include <vector>

#include "folder_rights.h"
#include "other_process.h"
#include "platform/win32/windows_headers.h"
#include "probe_files.h"
#include "scenario.h"

namespace {

// While it is held, neither this process nor another renames the folder;
// files can still be made inside. Reported under `held`'s name.
void CheckHoldProtects(const Scenario& scenario, HeldFolder* folder, const std::string& path, const std::string& held,
                       ProbeReport& report) {
  report.Check(WriteNewFile(Join(path, "inside.txt"), "inside\n"), held + " takes new files inside",
               "createNew inside it failed");
  const std::string away = path + "-renamed";
  if (scenario.win9x) {
    report.NotHere(held + " cannot be renamed while held", "the 9x family opens no folders");
    return;
  }
  const bool movedHere = Files().moveNoReplace(path, away);
  report.Check(!movedHere, held + " cannot be renamed by this process while held", "it was renamed");
  if (movedHere) Files().moveNoReplace(away, path);
  std::string outcome;
  const bool asked = RenameFromAnotherProcess(path, away, &outcome);
  report.Check(asked && outcome == "refused", held + " cannot be renamed by another process while held",
               asked ? "the other process " + outcome + " it" : "the other process did not report");
  if (outcome == "moved") Files().moveNoReplace(away, path);
}

}  // namespace

void CheckHeldFolders(const Scenario& scenario, ProbeReport& report) {
  const std::string path = scenario.At("held-folder");
  Files().createFolder(path);
  HeldFolder* folder = Files().holdFolder(path);
  report.Check(folder != nullptr, "holdFolder holds a plain folder", "it refused: " + KindText(path));
  if (!folder) return;
  CheckHoldProtects(scenario, folder, path, "a held folder", report);
  const bool released = Files().releaseFolder(folder, false);
  // The control: once let go, the same rename goes through.
  const bool movedAfter = Files().moveNoReplace(path, path + "-after");
  report.Check(released && movedAfter && Files().nameKind(path + "-after") == NameKind::kFolder,
               "a released folder stays, and can be renamed again",
               std::string(released ? "released" : "release failed") + (movedAfter ? "" : ", rename refused"));

  struct Case {
    const char* what;
    std::string name;
    bool needsNt;
  };
  WriteNewFile(scenario.At("hold-file.txt"), "x");
  const Case refused[] = {
      {"a missing folder", "hold-missing", false},
      {"a file", "hold-file.txt", false},
      {"a symbolic link to a folder", "folder-link", true},
  };
  for (const Case& c : refused) {
    const std::string what = std::string("holdFolder refuses ") + c.what;
    if (c.needsNt && scenario.win9x) {
      report.NotHere(what, "no links on the 9x family");
      continue;
    }
    HeldFolder* wrong = Files().holdFolder(scenario.At(c.name));
    report.Check(!wrong, what, "it held it (" + KindText(scenario.At(c.name)) + ")");
    if (wrong) Files().releaseFolder(wrong, false);
  }

  const std::string empty = scenario.At("release-empty"), full = scenario.At("release-full");
  Files().createFolder(empty);
  Files().createFolder(full);
  WriteNewFile(Join(full, "kept.txt"), "kept\n");
  HeldFolder* emptyHeld = Files().holdFolder(empty);
  HeldFolder* fullHeld = Files().holdFolder(full);
  const bool emptyRemoved = emptyHeld && Files().releaseFolder(emptyHeld, true);
  const bool fullRemoved = fullHeld && Files().releaseFolder(fullHeld, true);
  report.Check(emptyRemoved && Files().nameKind(empty) == NameKind::kNothing, "releaseFolder removes an empty folder",
               std::string(emptyRemoved ? "reported removed" : "reported kept") + ", " + KindText(empty));
  std::string kept;
  report.Check(fullHeld && !fullRemoved && ReadPlainFile(Join(full, "kept.txt"), &kept) && kept == "kept\n",
               "releaseFolder keeps a folder that is not empty, with its files",
               std::string(fullRemoved ? "reported removed" : "reported kept") + ", " + KindText(full));
}

void CheckPrivateFolders(const Scenario& scenario, ProbeReport& report) {
  WriteNewFile(scenario.At("private-taken.txt"), "x");
  struct Case {
    const char* what;
    const char* name;
    bool needsNt;
  };
  const Case taken[] = {
      {"a folder", "target-folder", false},
      {"a file", "private-taken.txt", false},
      {"a dangling link, and creates nothing where it leads", "dangling-link", true},
  };
  for (const Case& c : taken) {
    const std::string what = std::string("createPrivateFolder fails where the name is ") + c.what;
    if (c.needsNt && scenario.win9x) {
      report.NotHere(what, "no links on the 9x family");
      continue;
    }
    HeldFolder* made = Files().createPrivateFolder(scenario.At(c.name));
    const NameKind target = Files().nameKind(scenario.At("dangling-target"));
    report.Check(!made && target == NameKind::kNothing, what,
                 std::string(made ? "it made one" : "refused") + ", dangling-target " + KindName(target));
    if (made) Files().releaseFolder(made, false);
  }

  const std::string path = scenario.At("private-folder");
  HeldFolder* folder = Files().createPrivateFolder(path);
  report.Check(folder && Files().nameKind(path) == NameKind::kFolder, "createPrivateFolder makes and holds a folder",
               folder ? KindText(path) : "it failed");
  if (!folder) return;
  if (scenario.win9x) {
    report.NotHere("a private folder's rights are its own", "no rights on files on the 9x family");
  } else {
    FolderRights rights;
    std::vector<std::wstring> expected, seen;
    const bool read = ReadFolderRights(path, &rights) && ExpectedPrivateOwners(&expected);
    bool entriesRight = read && rights.onlyAllowed;
    std::string shown;
    for (const AllowedEntry& entry : rights.allowed) {
      seen.push_back(entry.who);
      entriesRight = entriesRight && entry.rights == FILE_ALL_ACCESS &&
                     entry.flags == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
      shown += " " + Narrow(entry.who) + ":" + std::to_string(entry.rights) + "/" + std::to_string(entry.flags);
    }
    std::sort(seen.begin(), seen.end());
    std::string wanted;
    for (const std::wstring& who : expected) wanted += " " + Narrow(who);
    report.Check(entriesRight && rights.protectedList && seen == expected,
                 "a private folder allows full control, inherited inside, to the system, the administrators and the "
                 "user not running as one, nothing inherited from above",
                 std::string(read ? "" : "its rights could not be read; ") + (rights.protectedList ? "" : "not protected; ") +
                     "entries" + shown + "; wanted" + wanted);
  }
  CheckHoldProtects(scenario, folder, path, "a private folder", report);
  Files().removeName(Join(path, "inside.txt"));
  const bool removed = Files().releaseFolder(folder, true);
  report.Check(removed && Files().nameKind(path) == NameKind::kNothing, "releaseFolder removes an empty private folder",
               std::string(removed ? "reported removed" : "reported kept") + ", " + KindText(path));

  // Left for the host, which sees what Wine made of the rights: the folder's
  // Unix mode.
  HeldFolder* kept = Files().createPrivateFolder(scenario.At("private-kept"));
  report.Check(kept && Files().releaseFolder(kept, false), "a private folder is left for the host to examine",
               "it could not be made");
}
