// Whole unattended updates against an attacker who holds no maker's key but
// has an ordinary user's rights: the updater's TEMP folder, the installation
// folder and the folder above it are theirs to write, and they can make
// links there. At every name the updater uses (the record, the kept
// package, the staging and probe files, the log, the copies in TEMP, the
// folders it works in) they plant a folder, a hard link or a symbolic link
// to a file of the system (a host hard link stands in for an NTFS one, a
// host symbolic link for a Windows link or junction), before the run, just
// before the updater writes there, as the updater's file appears, or during
// the ten-second pause, where the name is looked up again.
//
// After every row: the victims (a file of the system and a folder of them,
// named as the package's files) are exactly as they were; the run's exit
// code is the honest one; the installation is the new one where the update
// reports success and the old one where it reports that nothing changed;
// and the next /update, once whatever the attacker left that the message
// names is gone, ends with the installation new: nothing wedges it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "install/update_record.h"
#include "integration/unattended_fixture.h"
#include "platform/files.h"
#include "support/recorded_calls.h"

namespace qmtest {
namespace {

namespace fs = std::filesystem;

constexpr char kVictimBytes[] = "[boot loader]\r\ntimeout=30\r\n";

// When the attacker acts.
enum class Moment {
  kBeforeTheRun,
  kBeforeTheRecord,  // after the download, as the updater begins to write its record
  kAsItAppears,      // right after the updater created a file whose name begins with `watched`
  kAtThePause,       // during the pause, the old main executable already gone
};

// What the attacker can do, on drive C: of the test.
struct Attacker {
  fs::path drive;
  fs::path Host(const std::string& relative) const { return drive / relative; }
  fs::path Victim() const { return drive / "outside" / "victim.ini"; }
  fs::path VictimFolder() const { return drive / "outside"; }

  void Folder(const std::string& at) const { fs::create_directories(Host(at)); }
  void FolderHoldingAFile(const std::string& at) const {
    Folder(at);
    std::ofstream(Host(at) / "theirs.txt") << "theirs";
  }
  void HardLink(const std::string& at) const { fs::create_hard_link(Victim(), Host(at)); }
  void SymbolicLink(const std::string& at) const { fs::create_symlink(Victim(), Host(at)); }
  // The name moved aside and a link to `target` put in its place.
  void Repoint(const std::string& at, const fs::path& target) const {
    fs::rename(Host(at), Host(at + ".moved"));
    if (fs::is_directory(target)) {
      fs::create_directory_symlink(target, Host(at));
    } else {
      fs::create_symlink(target, Host(at));
    }
  }
  // The file the updater just made swapped for a hard link to the victim.
  void SwapForHardLink(const fs::path& host) const {
    fs::remove(host);
    fs::create_hard_link(Victim(), host);
  }
  // A sparse file of 64 GiB at the name: no space, but no bound would hold it.
  void Huge(const std::string& at) const {
    std::ofstream(Host(at)).close();
    fs::resize_file(Host(at), uint64_t{64} << 30);
  }
};

struct PlantedName {
  std::string label;
  Moment moment;
  std::function<void(const Attacker&, const fs::path& appeared)> act;
  int exitCode;
  // For a run that reports nothing changed: the product's files and version
  // are the old ones; otherwise, where it reports success, the new ones.
  const char* watched = "";  // kAsItAppears
  bool defaultLog = false;   // the log in TEMP, where no /log names one
  // Left by the attacker where the message tells the user to remove it,
  // removed before the next /update.
  std::string obstacle;
};

void PrintTo(const PlantedName& c, std::ostream* os) { *os << c.label; }

using A = const Attacker&;
using P = const fs::path&;
const std::string kRecord = "Durvane/quillmoor-update.rec";
const std::string kKept = "Durvane/quillmoor-update.pkg";

std::vector<PlantedName> Rows() {
  std::vector<PlantedName> rows;
  // The record and the kept package: fixed names, found again at the next start.
  for (const std::string* name : {&kRecord, &kKept}) {
    const std::string n = *name;
    const std::string tag = n == kRecord ? "Record" : "KeptPackage";
    rows.push_back({tag + "AsEmptyFolderBeforeTheRun", Moment::kBeforeTheRun,
                    [n](A a, P) { a.Folder(n); }, 12});
    rows.push_back({tag + "AsFolderHoldingAFileBeforeTheRun", Moment::kBeforeTheRun,
                    [n](A a, P) { a.FolderHoldingAFile(n); }, 41, "", false, n});
    rows.push_back({tag + "AsHardLinkBeforeTheRun", Moment::kBeforeTheRun,
                    [n](A a, P) { a.HardLink(n); }, 12});
    rows.push_back({tag + "AsSymbolicLinkBeforeTheRun", Moment::kBeforeTheRun,
                    [n](A a, P) { a.SymbolicLink(n); }, 12});
    rows.push_back({tag + "AsHardLinkAfterTheDownload", Moment::kBeforeTheRecord,
                    [n](A a, P) { a.HardLink(n); }, 41});
    rows.push_back({tag + "AsSymbolicLinkAfterTheDownload", Moment::kBeforeTheRecord,
                    [n](A a, P) { a.SymbolicLink(n); }, 41});
    rows.push_back({tag + "AsFolderAfterTheDownload", Moment::kBeforeTheRecord,
                    [n](A a, P) { a.Folder(n); }, 41});
    rows.push_back({tag + "RepointedAtThePause", Moment::kAtThePause,
                    [n](A a, P) { a.Repoint(n, a.Victim()); }, 12});
  }
  // A record no bound would hold: read whole it took all the memory there was.
  rows.push_back({"RecordOf64GiBBeforeTheRun", Moment::kBeforeTheRun, [](A a, P) { a.Huge(kRecord); }, 12});

  // The staging file: the name it once had, and the name it has now, taken
  // as soon as the updater made it.
  rows.push_back({"StagingNameAsFolderBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.Folder("Durvane/quillmoor-copy.tmp"); }, 12});
  rows.push_back({"StagingNameAsHardLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.HardLink("Durvane/quillmoor-copy.tmp"); }, 12});
  rows.push_back({"StagingNameAsSymbolicLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.SymbolicLink("Durvane/quillmoor-copy.tmp"); }, 12});
  rows.push_back({"StagingFileSwappedForAHardLinkAsItAppears", Moment::kAsItAppears,
                  [](A a, P appeared) { a.SwapForHardLink(appeared); }, 42, "quillmoor-copy-"});

  // The probe of a group folder.
  rows.push_back({"ProbeNameAsHardLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.HardLink("Durvane/help/quillmoor-probe.tmp"); }, 12});
  rows.push_back({"ProbeNameAsSymbolicLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.SymbolicLink("Durvane/help/quillmoor-probe.tmp"); }, 12});
  rows.push_back({"ProbeNameAsFolderBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.Folder("Durvane/help/quillmoor-probe.tmp"); }, 12});
  rows.push_back({"ProbeSwappedForAHardLinkAsItAppears", Moment::kAsItAppears,
                  [](A a, P appeared) { a.SwapForHardLink(appeared); }, 12, "quillmoor-probe-"});

  // The log in TEMP, where a task running as the system writes it too.
  rows.push_back({"LogAsHardLinkBeforeTheRun", Moment::kBeforeTheRun, [](A a, P) { a.HardLink("Temp/quillmoor.log"); },
                  3, "", true, "Temp/quillmoor.log"});
  rows.push_back({"LogAsSymbolicLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.SymbolicLink("Temp/quillmoor.log"); }, 3, "", true, "Temp/quillmoor.log"});
  rows.push_back({"LogAsFolderBeforeTheRun", Moment::kBeforeTheRun, [](A a, P) { a.Folder("Temp/quillmoor.log"); }, 3,
                  "", true, "Temp/quillmoor.log"});
  rows.push_back({"LogRepointedAtThePause", Moment::kAtThePause,
                  [](A a, P) { a.Repoint("Temp/quillmoor.log", a.Victim()); }, 12, "", true});

  // The copies: where they once lay, and TEMP itself re-pointed to a folder
  // of files named as the package's.
  rows.push_back({"TempHelpListAsHardLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.HardLink("Temp/help.txt"); }, 12});
  rows.push_back({"TempMainExecutableAsSymbolicLinkBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.SymbolicLink("Temp/durvane.exe"); }, 12});
  rows.push_back({"TempImagesListAsFolderBeforeTheRun", Moment::kBeforeTheRun,
                  [](A a, P) { a.Folder("Temp/images.txt"); }, 12});
  rows.push_back({"TempRepointedAtThePause", Moment::kAtThePause, [](A a, P) { a.Repoint("Temp", a.VictimFolder()); },
                  12});
  // A folder the update writes into, re-pointed while the update works in it.
  rows.push_back({"HelpFolderRepointedAtThePause", Moment::kAtThePause,
                  [](A a, P) { a.Repoint("Durvane/help", a.VictimFolder()); }, 12});
  return rows;
}

class PlantedNames : public UnattendedRun, public ::testing::WithParamInterface<PlantedName> {
 protected:
  void SetUp() override {
    UnattendedRun::SetUp();
    attacker_.drive = drive_.Path();
    fs::create_directories(attacker_.VictimFolder());
    std::ofstream(attacker_.Victim(), std::ios::binary) << kVictimBytes;
    // The system's files the package's names could reach.
    for (const char* name : {"durvane.exe", "durupdate.exe", "help.txt", "samples.txt", "images.txt"})
      std::ofstream(attacker_.VictimFolder() / name, std::ios::binary) << "a file of the system named " << name;
    Put("Durvane/durupdate.exe", "old companion");
  }

  // The C: path of a Windows path on drive C:, on the host.
  fs::path HostOf(const std::string& windowsPath) const {
    std::string relative = windowsPath.substr(3);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return drive_.Path() / relative;
  }

  // The act at its moment, through the tables the updater calls.
  void Arm(const PlantedName& c) {
    static const PlantedName* row;
    static const Attacker* attacker;
    static FileOps below;
    static SystemOps system;
    static bool done;
    static fs::path driveRoot;
    row = &c;
    attacker = &attacker_;
    below = Files();
    system = System();
    done = false;
    driveRoot = drive_.Path();
    switch (c.moment) {
      case Moment::kBeforeTheRun:
        c.act(attacker_, {});
        break;
      case Moment::kBeforeTheRecord:
        Files().createNew = [](const std::string& path) {
          // The record's first file beside the installation (the download
          // writes files of that prefix in TEMP before it).
          if (!done && path.find("C:\\Durvane\\quillmoor-writing-") == 0) {
            done = true;
            row->act(*attacker, {});
          }
          return below.createNew(path);
        };
        break;
      case Moment::kAsItAppears:
        Files().createNew = [](const std::string& path) {
          HeldFile* file = below.createNew(path);
          const std::string name = path.substr(path.rfind('\\') + 1);
          if (file && !done && name.rfind(row->watched, 0) == 0) {
            done = true;
            std::string relative = path.substr(3);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            row->act(*attacker, driveRoot / relative);
          }
          return file;
        };
        break;
      case Moment::kAtThePause:
        System().sleep = [](uint32_t ms) {
          if (ms == 10000 && !done) {
            done = true;
            row->act(*attacker, {});
          }
          system.sleep(ms);
        };
        break;
    }
  }

  Attacker attacker_;
};

TEST_P(PlantedNames, TouchNothingButTheUpdatersOwnAndNeverWedge) {
  const PlantedName& c = GetParam();
  Peers peers;
  ServeWithNginx(peers, Release());
  const auto outsideBefore = Snapshot(attacker_.VictimFolder()).files;
  const FileOps files = Files();
  const SystemOps system = System();
  const std::string switches = c.defaultLog ? "/update" : "/update " + std::string(kLogSwitch);

  Arm(c);
  const int exitCode = Run(switches);
  Files() = files;
  System() = system;

  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_TRUE(Snapshot(attacker_.VictimFolder()).files == outsideBefore) << Describe(Snapshot(attacker_.VictimFolder()));
  struct stat victim;
  ASSERT_EQ(::stat(attacker_.Victim().c_str(), &victim), 0);
  EXPECT_NE(victim.st_mode & S_IWUSR, 0u) << "the victim's attributes changed";
  const bool updated = c.exitCode == 12;
  const bool unchanged = c.exitCode == 3 || c.exitCode == 41;
  if (updated) {
    EXPECT_EQ(Installed("durvane.exe"), LaterPackage().mainExe);
    EXPECT_EQ(Installed("durupdate.exe"), ProgramBytes(64, 20));
    EXPECT_EQ(RegistryText("Version"), "2.10");
  }
  if (unchanged) {
    EXPECT_EQ(Installed("durvane.exe"), "old program");
    EXPECT_EQ(Installed("durupdate.exe"), "old companion");
    EXPECT_EQ(RegistryText("Version"), "1.00");
  }
  if (!c.defaultLog) {
    EXPECT_EQ(Log().back(), "end|" + std::to_string(c.exitCode));
    if (c.exitCode == 41 && !c.obstacle.empty()) {
      std::string path = "C:\\" + c.obstacle;
      std::replace(path.begin(), path.end(), '/', '\\');
      EXPECT_EQ(Log()[Log().size() - 2], "cannot-update|" + OnLogLine(FormatMessage1(kNameTaken, path)));
    }
  }

  // The user removes what the message names, and runs the update again.
  if (!c.obstacle.empty()) fs::remove_all(drive_.Path() / c.obstacle);
  const int next = Run("/update " + std::string(kLogSwitch));
  EXPECT_EQ(next, updated ? 0 : 12) << "the next run";
  EXPECT_EQ(RegistryText("Version"), "2.10");
  EXPECT_EQ(Installed("durvane.exe"), LaterPackage().mainExe);
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive_.Path() / kRecord)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive_.Path() / kKept)));
  EXPECT_TRUE(Snapshot(attacker_.VictimFolder()).files == outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedNames, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.label; });

// The companion updater under a folder whose name holds a blank, with a
// program planted above it at the name the blank would cut the path at: the
// program started is the installation's own companion, named by its file
// and quoted in its command line, never the planted one.
TEST_F(UnattendedRun, TheCompanionIsStartedByItsOwnFile) {
  Peers peers;
  ServeWithNginx(peers, Release());
  ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"InstallDir\"=\"C:\\\\Hobrin\\\\Durvane v1.0\"\r\n");
  fs::create_directories(drive_.Path() / "Hobrin");
  fs::rename(drive_.Path() / "Durvane", drive_.Path() / "Hobrin" / "Durvane v1.0");
  Put("Hobrin/Durvane.exe", "a program of the attacker's");

  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 12);
  ASSERT_EQ(ExecutedCommands().size(), 1u);
  EXPECT_EQ(ExecutedCommands()[0].program, "C:\\Hobrin\\Durvane v1.0\\durupdate.exe");
  EXPECT_EQ(ExecutedCommands()[0].commandLine, "\"C:\\Hobrin\\Durvane v1.0\\durupdate.exe\" tekhulbz");
  EXPECT_EQ(Read("Hobrin/Durvane v1.0/durupdate.exe"), ProgramBytes(64, 20)) << "the genuine companion";
  EXPECT_EQ(Log()[Log().size() - 2], "companion-started|C:\\Hobrin\\Durvane v1.0\\durupdate.exe");
}

// A record no bound would hold does not keep a check from answering.
TEST_F(UnattendedRun, AHugeRecordLeavesTheCheckAlone) {
  Peers peers;
  ServeWithNginx(peers, Release());
  Attacker{drive_.Path()}.Huge(kRecord);
  EXPECT_EQ(Run("/check " + std::string(kLogSwitch)), 10);
}

}  // namespace
}  // namespace qmtest
