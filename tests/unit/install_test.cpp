// A whole installation on the fake Windows machine: a package in memory,
// decoded into TEMP, the product's files replaced in the installation folder,
// the temporary copies deleted and the settings written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>
#include <numeric>

#include "client/statement_check.h"
#include "install/settings_writer.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/delete_refusals.h"
#include "support/machine_snapshot.h"
#include "support/host_files.h"
#include "support/recorded_calls.h"
#include "support/registry_denials.h"
#include "texts.h"
#include "unit/install_fixture.h"

namespace {

using qmtest::Told;
namespace fs = std::filesystem;

// A number as a .reg file writes a DWORD: eight hex digits.
std::string DwordText(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

TEST_F(InstallTest, LegacySystemReplacesFilesAndEndsWithTheFinalText) {
  Put("Durvane/durvane.exe", "old main");
  Put("Durvane/help/a.htm", "old help");
  MakeReadOnly("Durvane/help/a.htm");  // from an earlier update
  Put("Durvane/samples/s.dat", "old sample");
  Install(true, BuildPackage(FullPackage(false)));

  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read("Durvane/durvane.exe"), "new main " + std::string(3000, 'M'));
  EXPECT_EQ(Read("Durvane/help/a.htm"), "new help");
  EXPECT_TRUE(ReadOnly("Durvane/help/a.htm"));
  EXPECT_EQ(Read("Durvane/help/HELP.TXT"), "upper-case list name is a plain file");
  EXPECT_TRUE(ReadOnly("Durvane/help/HELP.TXT"));
  EXPECT_FALSE(Exists("Durvane/help/x.txt.htm"));  // a list file, never installed
  EXPECT_FALSE(Exists("Durvane/help/help.txt"));
  EXPECT_EQ(Read("Durvane/samples/s.dat"), "new sample");
  EXPECT_FALSE(ReadOnly("Durvane/samples/s.dat"));
  EXPECT_EQ(Read("Durvane/images/i.bmp"), std::string(5000, 'I'));
  EXPECT_FALSE(Exists("Durvane/durupdate.exe"));
  EXPECT_TRUE(TempFolderContents().empty());

  // 10 s + 100 ms for the main executable + 100 ms per group file (a.htm,
  // HELP.TXT, s.dat, i.bmp).
  EXPECT_EQ(TotalPause(), 10000u + 100u + 4 * 100u);
  EXPECT_EQ(frontEnd().Status(), kFinished);
  EXPECT_TRUE(frontEnd().MainWindowShown());
  EXPECT_TRUE(Ctx().UpdateDone);
  EXPECT_FALSE(frontEnd().Closed());
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.10");
  EXPECT_EQ(Ctx().Package.get(), nullptr);  // released once the record held it
  EXPECT_EQ(Files().getCurrentDir(), "C:\\");  // the previous directory again
}

TEST_F(InstallTest, StatusTextsAppearInOrderWithImmediateRepaints) {
  Put("Durvane/durvane.exe", "old");
  Install(true, BuildPackage(FullPackage(false)));
  std::vector<std::string> texts;
  std::vector<Repaint> repaints;
  for (const auto& [text, when] : frontEnd().Statuses()) {
    texts.push_back(text);
    repaints.push_back(when);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{kPleaseWait, kPreparing, kUpdating, kFinished}));
  // The steps that hold the program up show their text at once.
  EXPECT_EQ(repaints, (std::vector<Repaint>{Repaint::kWhenNext, Repaint::kNow, Repaint::kNow, Repaint::kWhenNext}));
}

struct LaterCase {
  const char* label;
  bool companionBefore;  // durupdate.exe present before the update
  uint32_t extraPause;
};

class LaterSystemInstall : public InstallTest, public ::testing::WithParamInterface<LaterCase> {};

TEST_P(LaterSystemInstall, InstallsCompanionsAndHandsOver) {
  const LaterCase& c = GetParam();
  Put("Durvane/durvane.exe", "old main");
  if (c.companionBefore) Put("Durvane/durupdate.exe", "old companion");
  Put("Durvane/durupd_.exe", "kept durupd_");
  Put("Durvane/durPre.exe", "kept durPre");
  MakeReadOnly("Durvane/durPre.exe");
  Install(false, BuildPackage(FullPackage(true)));

  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read("Durvane/durupdate.exe"), "new durupdate.exe");
  EXPECT_EQ(Read("Durvane/durupd_.exe"), "kept durupd_");  // copies never overwrite
  EXPECT_EQ(Read("Durvane/durPre.exe"), "kept durPre");
  EXPECT_FALSE(ReadOnly("Durvane/durPre.exe"));  // its attributes were set to normal
  EXPECT_EQ(Read("Durvane/help/irefr.exe"), "new irefr.exe");
  EXPECT_TRUE(TempFolderContents().empty());
  EXPECT_EQ(TotalPause(), 10000u + 100u + 4 * 100u + c.extraPause);

  // The window closed itself and handed over to the companion updater.
  EXPECT_FALSE(frontEnd().MainWindowShown());
  EXPECT_TRUE(Ctx().UpdateDone);
  EXPECT_TRUE(frontEnd().Closed());
  ASSERT_EQ(qmtest::ExecutedCommands().size(), 1u);
  EXPECT_EQ(qmtest::ExecutedCommands()[0].program, "C:\\Durvane\\durupdate.exe");
  EXPECT_EQ(qmtest::ExecutedCommands()[0].commandLine, "\"C:\\Durvane\\durupdate.exe\" tekhulbz");
}

INSTANTIATE_TEST_SUITE_P(Companion, LaterSystemInstall,
                         ::testing::Values(LaterCase{"AbsentBefore", false, 500},
                                           LaterCase{"PresentBefore", true, 600}),
                         [](const auto& info) { return std::string(info.param.label); });

// The running product holds its main executable so that it cannot be
// deleted, and, as some programs hold their files, not even read for the
// copy the update keeps of it.
struct HeldMain {
  const char* label;
  bool fromReading;
};

// Holds C:\Durvane\durvane.exe for as long as held() says: deletes refused,
// and reads too where the row says.
class HeldMainExecutable {
 public:
  HeldMainExecutable(bool fromReading, std::function<bool()> held) {
    held_ = std::move(held);
    qmtest::SetDeleteRefusal([](const std::string& path) { return path == "C:\\Durvane\\durvane.exe" && held_(); });
    realOpen_ = Files().openPlainFile;
    if (fromReading) {
      Files().openPlainFile = [](const std::string& path, uint64_t max, uint64_t* size) -> HeldFile* {
        if (path == "C:\\Durvane\\durvane.exe" && held_()) return nullptr;
        return realOpen_(path, max, size);
      };
    }
  }
  ~HeldMainExecutable() {
    qmtest::SetDeleteRefusal({});
    Files().openPlainFile = realOpen_;
  }

 private:
  static inline std::function<bool()> held_;
  static inline HeldFile* (*realOpen_)(const std::string&, uint64_t, uint64_t*) = nullptr;
};

TEST_F(InstallTest, MainExecutableInUseIsRetriedAfterEachWarning) {
  for (const HeldMain row : {HeldMain{"FromDeletion", false}, HeldMain{"FromReadingToo", true}}) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    Put("Durvane/durvane.exe", "running");
    int refusals = 2;
    const HeldMainExecutable held(row.fromReading, [&] { return refusals > 0; });
    Install(true, BuildPackage(FullPackage(false)), [&] {
      frontEnd().AnswerCloseRequests([&] {
        --refusals;  // the user closes the product at the second warning
        return true;
      });
    });
    EXPECT_EQ(BoxesShown(), std::vector<std::string>(2, std::string(kCaptionWarning) + "|" +
                                                            kCloseRunningProduct));
    EXPECT_EQ(Read("Durvane/durvane.exe"), "new main " + std::string(3000, 'M'));
    EXPECT_EQ(frontEnd().Status(), kFinished);
    EXPECT_EQ(NamesIn("Durvane", "quillmoor"), std::vector<std::string>{});
  }
}

// No one closes the running product: the update is given up before any file
// of the installation changed, and nothing did, the main executable's
// read-only attribute and the group folders included.
TEST_F(InstallTest, AnUpdateGivenUpForTheRunningProductLeavesEverythingAsItWas) {
  for (const HeldMain row : {HeldMain{"FromDeletion", false}, HeldMain{"FromReadingToo", true}}) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    Put("Durvane/durvane.exe", "running");
    MakeReadOnly("Durvane/durvane.exe");
    Put("Durvane/samples/s.dat", "old sample");
    fs::remove_all(Host("Durvane/images"));
    fs::remove_all(Host("Durvane/help"));
    const HeldMainExecutable held(row.fromReading, [] { return true; });
    const qmtest::Machine before = qmtest::Snapshot(Host("Durvane"));
    const std::string registryBefore = UpdateKeysText();
    Install(false, BuildPackage(FullPackage(true)), [&] { frontEnd().AnswerCloseRequests([] { return false; }); });
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kCloseRunningProduct});
    // The files and folders; the registry's keys of the update below (the
    // start writes the system's name, as Install sets it).
    qmtest::Machine after = qmtest::Snapshot(Host("Durvane"));
    after.registry = before.registry;
    EXPECT_TRUE(after == before) << qmtest::Differences(after, before);
    EXPECT_TRUE(ReadOnly("Durvane/durvane.exe"));
    EXPECT_EQ(UpdateKeysText(), registryBefore);
    EXPECT_TRUE(TempFolderContents().empty());
    EXPECT_FALSE(Ctx().UpdateDone);
  }
}

TEST_F(InstallTest, MissingMainExecutableNeedsNoDelete) {
  Install(true, BuildPackage(FullPackage(false)));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read("Durvane/durvane.exe"), "new main " + std::string(3000, 'M'));
  for (const std::string& event : qmtest::OsEventLog())
    EXPECT_NE(event.rfind("delete C:\\Durvane\\durvane.exe", 0), 0u) << event;
}

// What can be checked before the installation folder is touched: an update
// that could not be carried through is refused with a message naming what is
// missing, and nothing changes: files, registry, and TEMP holds none of ours.
struct RefusalCase {
  const char* label;
  std::function<void(const fs::path& installation)> arrange;  // the host folder of C:\\Durvane
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class InstallRefused : public InstallTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(InstallRefused, NamesWhatIsMissingAndChangesNothing) {
  Put("Durvane/durvane.exe", "old main");
  Put("Durvane/samples/s.dat", "old sample");
  GetParam().arrange(Host("Durvane"));
  const std::string registryBefore = UpdateKeysText();
  auto files = [this] {
    std::map<std::string, std::string> found;
    if (!fs::exists(Host("Durvane"))) return found;
    for (const auto& item : fs::recursive_directory_iterator(Host("Durvane")))
      found[item.path().string()] = item.is_regular_file() ? qmtest::ReadHostFile(item.path()) : "<folder>";
    return found;
  };
  const std::map<std::string, std::string> filesBefore = files();

  Install(false, BuildPackage(FullPackage(true)));

  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + GetParam().message});
  EXPECT_EQ(UpdateKeysText(), registryBefore);
  EXPECT_EQ(files(), filesBefore);
  EXPECT_TRUE(TempFolderContents().empty());
  EXPECT_TRUE(frontEnd().Closed());
  EXPECT_FALSE(Ctx().UpdateDone);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, InstallRefused,
    ::testing::Values(
        RefusalCase{"MissingInstallationFolder", [](const fs::path& installation) { fs::remove_all(installation); },
                    FormatMessage1(kFolderMissing, "C:\\Durvane")},
        RefusalCase{"GroupFolderThatCannotBeMade",
                    [](const fs::path& installation) {
                      fs::remove_all(installation / "images");
                      Files().createFolder = [](const std::string&) { return false; };
                    },
                    FormatMessage1(kFolderNotWritable, "C:\\Durvane\\images")},
        // Denied rights are refused through the table: the tests may run as
        // root, whom no folder refuses.
        RefusalCase{"GroupFolderThatTakesNoFiles",
                    [](const fs::path&) {
                      static auto* realCreate = Files().createNew;
                      Files().createNew = [](const std::string& path) {
                        return path.rfind("C:\\Durvane\\images\\", 0) != 0 ? realCreate(path) : nullptr;
                      };
                    },
                    FormatMessage1(kFolderNotWritable, "C:\\Durvane\\images")},
        RefusalCase{"InstallationFolderThatTakesNoFiles",
                    [](const fs::path&) {
                      static auto* realCreate = Files().createNew;
                      Files().createNew = [](const std::string& path) {
                        const bool inInstallationFolder = path.rfind('\\') == std::string("C:\\Durvane").size();
                        return path.rfind("C:\\Durvane\\", 0) == 0 && inInstallationFolder ? nullptr : realCreate(path);
                      };
                    },
                    FormatMessage1(kFolderNotWritable, "C:\\Durvane")},
        RefusalCase{"DriveWithoutRoom",
                    [](const fs::path&) {
                      Files().freeBytes = [](const std::string&, uint64_t* bytes) {
                        *bytes = 4096;
                        return true;
                      };
                    },
                    FormatMessage1(kDiskFull, "1")},
        RefusalCase{"MachineKeyThatTakesNoValues",
                    [](const fs::path&) { qmtest::DenyWrite(RegRoot::LocalMachine, kSettingsKeyPath); },
                    kRegistryNotWritable},
        // The checks make no folder: a group folder the update would make
        // again stays missing when a later check refuses.
        RefusalCase{"DriveWithoutRoomAndGroupFoldersMissing",
                    [](const fs::path& installation) {
                      fs::remove_all(installation / "images");
                      fs::remove_all(installation / "help");
                      Files().freeBytes = [](const std::string&, uint64_t* bytes) {
                        *bytes = 4096;
                        return true;
                      };
                    },
                    FormatMessage1(kDiskFull, "1")},
        RefusalCase{"MachineKeyThatTakesNoValuesAndAGroupFolderMissing",
                    [](const fs::path& installation) {
                      fs::remove_all(installation / "images");
                      qmtest::DenyWrite(RegRoot::LocalMachine, kSettingsKeyPath);
                    },
                    kRegistryNotWritable},
        // Made once the record is written, and taken away again with it.
        RefusalCase{"GroupFolderMadeThatTakesNoFiles",
                    [](const fs::path& installation) {
                      fs::remove_all(installation / "images");
                      static auto* realCreate = Files().createNew;
                      Files().createNew = [](const std::string& path) {
                        return path.rfind("C:\\Durvane\\images\\", 0) != 0 ? realCreate(path) : nullptr;
                      };
                    },
                    FormatMessage1(kFolderNotWritable, "C:\\Durvane\\images")}),
    [](const auto& info) { return std::string(info.param.label); });

// Names the decoder accepts, installed as they say: a name in two groups goes
// into both folders, with the later entry's bytes, which replaced the earlier
// ones in TEMP; a name listed twice in one group is installed once. Both on a
// normal run and on one the next start finishes after the main executable
// could not be copied.
TEST_F(InstallTest, NamesListedTwiceAreInstalledInEachOfTheirFolders) {
  const std::vector<EntryContent> entries = {
      {"help.txt", "x.htm,a.htm,a.htm"}, {"x.htm", "help's x"}, {"a.htm", "first"}, {"a.htm", "second"},
      {"samples.txt", "x.htm"},          {"x.htm", "samples' x"}, {"images.txt", "*****"},
      {"durvane.exe", "new main"},
  };
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed" : "in one run");
    PutFreshInstallation();
    Put("Durvane/durvane.exe", "old");
    static bool failMainCopy;
    failMainCopy = resumed;
    static auto* realName = Files().nameHeldFile;
    Files().nameHeldFile = [](HeldFile* file, const std::string& to) {
      return !(failMainCopy && to == "C:\\Durvane\\durvane.exe") && realName(file, to);
    };
    Install(true, BuildPackage(entries));
    if (resumed) {
      EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kUpdateFailed});
      failMainCopy = false;
      ASSERT_TRUE(StartEngine());
    }
    EXPECT_TRUE(BoxesShown().empty());
    EXPECT_EQ(Read("Durvane/help/x.htm"), "samples' x");
    EXPECT_EQ(Read("Durvane/samples/x.htm"), "samples' x");
    EXPECT_EQ(Read("Durvane/help/a.htm"), "second");
    EXPECT_EQ(Read("Durvane/durvane.exe"), "new main");
    EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.10");
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
    EXPECT_TRUE(TempFolderContents().empty());
    Files().nameHeldFile = realName;
  }
}

// Only the folders an update writes into are checked: one the user removed is
// made again when the package has files for it, and left alone when it has
// none. The room needed counts the old files the update removes first.
TEST_F(InstallTest, FoldersAndRoomAreCheckedForWhatTheUpdateWrites) {
  struct Row {
    const char* label;
    std::function<void()> arrange;
    std::string box;  // empty: installed
  };
  static uint64_t freeBytes;
  const std::string bigMain(2 << 20, 'M');  // a run: the package stays small
  const std::vector<Row> rows = {
      {"SamplesFolderRemovedIsMadeAgain", [this] { fs::remove_all(Host("Durvane/samples")); }, ""},
      {"ImagesFolderRemovedStaysAwayWithNothingForIt", [this] { fs::remove_all(Host("Durvane/images")); }, ""},
      // An old file is kept by a rename, which takes no room.
      {"RoomOfTheOldFilesCounts",
       [&] {
         Put("Durvane/help/a.htm", std::string(2 << 20, 'o'));
         freeBytes = 1 << 20;
       },
       ""},
      // 2 MiB and the kept package on a drive with 1 MiB free: 2 MB missing.
      {"TooLittleRoomWithoutOldFiles", [&] { freeBytes = 1 << 20; }, FormatMessage1(kDiskFull, "2")},
      // The old main executable is copied, not moved, before it goes: the
      // running product holds it: 2 MiB of copy on a drive with 2 MiB free.
      {"TheMainExecutableIsCopied",
       [&] {
         Put("Durvane/durvane.exe", std::string(2 << 20, 'o'));
         freeBytes = 2 << 20;
       },
       FormatMessage1(kDiskFull, "1")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    freeBytes = UINT64_MAX;
    static auto* realFree = Files().freeBytes;
    Files().freeBytes = [](const std::string& path, uint64_t* bytes) {
      if (freeBytes == UINT64_MAX) return realFree(path, bytes);
      *bytes = freeBytes;
      return true;
    };
    row.arrange();
    Install(true, BuildPackage({{"help.txt", "a.htm"}, {"a.htm", "help"}, {"samples.txt", "s.dat"},
                                {"s.dat", "sample"}, {"images.txt", "*****"}, {"durvane.exe", bigMain}}));
    Files().freeBytes = realFree;
    if (!row.box.empty()) {
      EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + row.box});
      EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
      continue;
    }
    EXPECT_TRUE(BoxesShown().empty());
    EXPECT_EQ(Read("Durvane/samples/s.dat"), "sample");
    EXPECT_EQ(Read("Durvane/durvane.exe"), bigMain);
    EXPECT_EQ(fs::exists(Host("Durvane/images")), std::string(row.label) != "ImagesFolderRemovedStaysAwayWithNothingForIt");
  }
}

TEST_F(InstallTest, NestedListsEmptyNamesAndListOnlyGroups) {
  // help.txt names sub.txt and an empty slot; sub.txt names c.htm; the samples
  // group holds nothing but list files; images names nothing.
  const std::vector<EntryContent> entries = {
      {"help.txt", "sub.txt,"}, {"sub.txt", "c.htm"}, {"", ""},         {"c.htm", "nested"},
      {"samples.txt", "more.txt"}, {"more.txt", "*****"}, {"images.txt", "*****"},
      {"durvane.exe", std::string(2000, 'D')},
  };
  Put("Durvane/durvane.exe", "old");
  Install(true, BuildPackage(entries));
  EXPECT_EQ(Ctx().groups.HelpFiles.Names(), (std::vector<AnsiString>{"help.txt", "sub.txt", "", "c.htm"}));
  EXPECT_EQ(Read("Durvane/help/c.htm"), "nested");
  EXPECT_TRUE(TempFolderContents().empty());
  EXPECT_EQ(TotalPause(), 10000u + 100u + 100u);  // only c.htm is a group file
  // An empty name never turns into a path that ends in a folder.
  for (const std::string& event : qmtest::OsEventLog())
    EXPECT_EQ(event.find("\\help\\ "), std::string::npos) << event;
}

// The new main executable cannot be copied in (held by another program, a
// full disk): every other file is still installed, the update is reported as
// failed, the version is not recorded, and the record stays with the kept
// package; TEMP is cleared all the same. The next start, once the cause is
// gone, finishes the update from the kept package.
TEST_F(InstallTest, MainExecutableThatCannotBeCopiedIsFinishedAtTheNextStart) {
  Put("Durvane/durvane.exe", "old");
  Put("Durvane/help/a.htm", "old help");
  static bool failMainCopy;
  failMainCopy = true;
  static auto* realName = Files().nameHeldFile;
  Files().nameHeldFile = [](HeldFile* file, const std::string& to) {
    if (failMainCopy && to == "C:\\Durvane\\durvane.exe") return false;
    return realName(file, to);
  };
  Install(true, BuildPackage(FullPackage(false)));
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kUpdateFailed});
  EXPECT_FALSE(Exists("Durvane/durvane.exe"));
  EXPECT_EQ(NamesIn("Durvane", "quillmoor-copy"), std::vector<std::string>{});
  EXPECT_EQ(Read("Durvane/help/a.htm"), "new help");  // the group files are all back
  EXPECT_EQ(Read("Durvane/samples/s.dat"), "new sample");
  EXPECT_EQ(Read("Durvane/images/i.bmp"), std::string(5000, 'I'));
  EXPECT_TRUE(TempFolderContents().empty());
  EXPECT_TRUE(Exists("Durvane/quillmoor-update.rec"));
  EXPECT_EQ(Read("Durvane/quillmoor-update.pkg"), BuildPackage(FullPackage(false)));
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.00");
  EXPECT_FALSE(Ctx().UpdateDone);
  EXPECT_TRUE(frontEnd().Closed());
  EXPECT_TRUE(qmtest::ExecutedCommands().empty());

  failMainCopy = false;
  ASSERT_TRUE(StartEngine());
  EXPECT_TRUE(BoxesShown().empty());
  EXPECT_EQ(Read("Durvane/durvane.exe"), "new main " + std::string(3000, 'M'));
  EXPECT_EQ(Read("Durvane/help/a.htm"), "new help");
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.10");
  EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
  EXPECT_FALSE(Exists("Durvane/quillmoor-update.pkg"));
  EXPECT_TRUE(TempFolderContents().empty());
  EXPECT_EQ(frontEnd().Status(), kFinished);
  EXPECT_TRUE(frontEnd().Offered(Command::kLaunch));
}

// A stopped update that cannot be finished is undone at the next start:
// the files it kept go back, those it added go, the registry still names
// the old version, the user is told once, and the window offers Update,
// which downloads the update again. A clean-up of TEMP in between does not
// matter: the kept package holds every file.
TEST_F(InstallTest, StoppedUpdateIsFinishedFromTheKeptPackageOrUndone) {
  static FileOps realOps;
  realOps = Files();
  struct Row {
    const char* label;
    std::function<void()> meddle;  // after the stopped run
    std::string told;              // the reason; empty: finished
  };
  const std::vector<Row> rows = {
      {"TempCleared", [this] { fs::remove_all(Host("Temp")); fs::create_directories(Host("Temp")); }, ""},
      {"KeptPackageGone", [this] { fs::remove(Host("Durvane/quillmoor-update.pkg")); }, kKeptPackageMissing},
      {"KeptPackageChanged",
       [this] { Put("Durvane/quillmoor-update.pkg", BuildPackage(FullPackage(false)) + "x"); },
       kKeptPackageDamaged},
      // An empty folder at the main executable's name: the copy fails again,
      // and the folder makes way for the old file.
      {"DestinationIsAFolder", [this] { fs::create_directories(Host("Durvane/durvane.exe")); },
       FormatMessage1(kFileNotInstalled, "C:\\Durvane\\durvane.exe")},
      // A folder holding a file where the update adds one: it stays, and is
      // none of the installation's.
      {"AddedFileStaysAFolder",
       [this] {
         fs::remove(Host("Durvane/images/i.bmp"));
         fs::create_directories(Host("Durvane/images/i.bmp/mine"));
       },
       FormatMessage1(kFileNotInstalled, "C:\\Durvane\\images\\i.bmp")},
      // No folder of the run's own can be made in TEMP: the kept package
      // cannot be decoded, which the program tells as it always has.
      {"TempUnwritableOnTheRetry",
       [] {
         Files().createPrivateFolder = [](const std::string& path) -> HeldFolder* {
           return path.rfind("C:\\Temp\\", 0) == 0 ? nullptr : realOps.createPrivateFolder(path);
         };
       },
       kKeptPackageDamaged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    Put("Durvane/durvane.exe", "old");
    Put("Durvane/help/a.htm", "old help");
    MakeReadOnly("Durvane/help/a.htm");
    const qmtest::Machine before = qmtest::Snapshot(Host("Durvane"));
    InstallFailingTheMainExecutable(true, BuildPackage(FullPackage(false)));
    ASSERT_TRUE(Exists("Durvane/quillmoor-update.rec"));
    ASSERT_EQ(Read("Durvane/help/a.htm"), "new help");
    row.meddle();

    ASSERT_TRUE(StartEngine());
    Files() = realOps;
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.pkg"));
    EXPECT_EQ(NamesIn("Durvane", "quillmoor"), std::vector<std::string>{});
    if (row.told.empty()) {
      EXPECT_TRUE(BoxesShown().empty());
      EXPECT_EQ(Read("Durvane/durvane.exe"), "new main " + std::string(3000, 'M'));
      EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.10");
      continue;
    }
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                     FormatMessage1(kUndone, row.told)});
    qmtest::Machine after = qmtest::Snapshot(Host("Durvane"));
    after.files.erase("images/i.bmp");
    after.files.erase("images/i.bmp/mine");
    EXPECT_EQ(after.files, before.files) << qmtest::Differences(after, before);
    EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.00");
    EXPECT_TRUE(frontEnd().MainWindowShown());
    EXPECT_TRUE(frontEnd().Offered(Command::kUpdate)) << "Update is offered";
    EXPECT_FALSE(frontEnd().Offered(Command::kLaunch));
    EXPECT_FALSE(Ctx().UpdateDone);
    EXPECT_FALSE(frontEnd().Closed());
    EXPECT_TRUE(TempFolderContents().empty());

    // Told once: the start after that finds nothing to finish or undo.
    ASSERT_TRUE(StartEngine());
    EXPECT_TRUE(BoxesShown().empty());
    fs::remove_all(Host("Durvane/images/i.bmp"));
  }
}

// A file of the update held open for good by another program (the product's
// help viewer, say): neither the retry nor the undo can replace it. The user
// is told the undo could not be finished, and each start tries again; once
// the file is let go, the undo is finished and the old version is back.
TEST_F(InstallTest, AFileHeldOpenForGoodLeavesTheUndoToTheNextStart) {
  Put("Durvane/durvane.exe", "old");
  Put("Durvane/help/a.htm", "old help");
  const qmtest::Machine before = qmtest::Snapshot(Host("Durvane"));
  InstallFailingTheMainExecutable(true, BuildPackage(FullPackage(false)));
  ASSERT_EQ(Read("Durvane/help/a.htm"), "new help");
  fs::remove(Host("Durvane/quillmoor-update.pkg"));  // and the retry cannot finish either

  static bool held;
  held = true;
  static FileOps realOps;
  realOps = Files();
  const auto isHeld = [](const std::string& path) { return held && path == "C:\\Durvane\\help\\a.htm"; };
  static bool (*heldPath)(const std::string&);
  heldPath = isHeld;
  Files().deleteFile = [](const std::string& path) { return !heldPath(path) && realOps.deleteFile(path); };
  Files().removeName = [](const std::string& path) { return !heldPath(path) && realOps.removeName(path); };
  Files().moveNoReplace = [](const std::string& from, const std::string& to) {
    return !heldPath(from) && !heldPath(to) && realOps.moveNoReplace(from, to);
  };
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(StartEngine());
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                     FormatMessage1(kUndoUnfinished,
                                                                    FormatMessage1(kFileNotRestored,
                                                                                   "C:\\Durvane\\help\\a.htm"))});
    EXPECT_TRUE(frontEnd().Closed());
    EXPECT_TRUE(Exists("Durvane/quillmoor-update.rec"));
  }
  held = false;
  ASSERT_TRUE(StartEngine());
  Files() = realOps;
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                   FormatMessage1(kUndone, kKeptPackageMissing)});
  qmtest::Machine after = qmtest::Snapshot(Host("Durvane"));
  EXPECT_EQ(after.files, before.files) << qmtest::Differences(after, before);
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.00");
}

// A kept file that is no longer exactly the one kept (another program wrote
// into the kept folder) does not go back: the user is told which file, the
// program ends without offering Update, and each start tries again; once the
// kept file is the one kept, the undo is finished.
TEST_F(InstallTest, AnUndoPutsBackOnlyWhatItKept) {
  Put("Durvane/durvane.exe", "old");
  Put("Durvane/help/a.htm", "old help");
  InstallFailingTheMainExecutable(true, BuildPackage(FullPackage(false)));
  const std::vector<std::string> kept = NamesIn("Durvane", "quillmoor-kept-");
  ASSERT_EQ(kept.size(), 1u);
  // Listed in the order of their paths: the main executable, then a.htm.
  const std::string keptHelp = "Durvane/" + kept[0] + "/1.kept";
  ASSERT_EQ(Read(keptHelp), "old help");
  Put(keptHelp, "planted");
  fs::remove(Host("Durvane/quillmoor-update.pkg"));

  ASSERT_TRUE(StartEngine());
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                   FormatMessage1(kUndoUnfinished, FormatMessage1(kFileNotRestored,
                                                                  "C:\\Durvane\\help\\a.htm"))});
  EXPECT_TRUE(frontEnd().Closed());
  EXPECT_FALSE(frontEnd().Offered(Command::kUpdate));
  EXPECT_EQ(Read("Durvane/help/a.htm"), "new help");  // the planted bytes never reach it
  EXPECT_EQ(Read(keptHelp), "planted");
  EXPECT_TRUE(Exists("Durvane/quillmoor-update.rec"));

  Put(keptHelp, "old help");
  ASSERT_TRUE(StartEngine());
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                   FormatMessage1(kUndone, kKeptPackageMissing)});
  EXPECT_EQ(Read("Durvane/help/a.htm"), "old help");
  EXPECT_EQ(Read("Durvane/durvane.exe"), "old");
  EXPECT_FALSE(Exists("Durvane/help/HELP.TXT"));
  EXPECT_EQ(NamesIn("Durvane", "quillmoor"), std::vector<std::string>{});
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.00");
}

// A record is removed as done only where the registry names its release:
// its version, and the serial its statement came with. Any other record is
// finished, whatever its version and serial are beside the installed ones:
// the two releases of a rollout share one serial, and a step back the maker
// signed on purpose has a lower version. A file that could not be installed
// (a folder at its name) leaves the update half done; once the obstacle is
// gone, the next start finishes it.
TEST_F(InstallTest, AnInterruptedUpdateIsFinishedUnlessTheRegistryNamesItsRelease) {
  struct Row {
    const char* label;
    const char* installedVersion;
    uint32_t installedSerial;
    const char* releaseVersion;
    uint32_t releaseSerial;
    // The settings of the update reached the registry before the stop
    // (the run ended before its record went).
    bool settingsWritten;
  };
  const std::vector<Row> rows = {
      {"RolloutOnTheInstalledSerial", "1.00", 1000, "1.10", 1000, false},
      {"StepBackToALowerVersion", "1.20", 900, "1.10", 1000, false},
      {"SettingsWrittenBeforeTheStop", "1.00", 1000, "1.10", 1000, true},
  };
  const std::string newMain = "new main " + std::string(3000, 'M');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    ApplyReg(std::string("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"Version\"=\"") +
             row.installedVersion + "\"\r\n\"UpdateSerial\"=dword:" + DwordText(row.installedSerial) + "\r\n");
    Put("Durvane/durvane.exe", "old main");
    fs::create_directories(Host("Durvane/images/i.bmp"));
    releaseVersion_ = row.releaseVersion;
    releaseSerial_ = row.releaseSerial;
    Install(true, BuildPackage(FullPackage(false)));
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kUpdateFailed});
    EXPECT_EQ(Read("Durvane/durvane.exe"), newMain);
    ASSERT_TRUE(Exists("Durvane/quillmoor-update.rec"));
    EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), row.installedVersion);

    if (row.settingsWritten) {
      ApplyReg(std::string("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"Version\"=\"") +
               row.releaseVersion + "\"\r\n\"UpdateSerial\"=dword:" + DwordText(row.releaseSerial) + "\r\n");
    } else {
      fs::remove(Host("Durvane/images/i.bmp"));
    }
    ASSERT_TRUE(StartEngine());
    EXPECT_TRUE(BoxesShown().empty());
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.pkg"));
    EXPECT_EQ(Read("Durvane/durvane.exe"), newMain);
    EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), row.releaseVersion);
    EXPECT_EQ(InstalledUpdateSerial(), std::optional<uint32_t>(row.releaseSerial));
    if (row.settingsWritten) {
      // Done already: nothing of the package was installed again.
      EXPECT_TRUE(fs::is_directory(Host("Durvane/images/i.bmp")));
      EXPECT_FALSE(frontEnd().Offered(Command::kLaunch));
    } else {
      EXPECT_EQ(Read("Durvane/images/i.bmp"), std::string(5000, 'I'));
      EXPECT_EQ(frontEnd().Status(), kFinished);
    }
    EXPECT_TRUE(TempFolderContents().empty());
  }
}

// A record whose statement has expired since: an update that had begun (the
// main executable is the package's already) is finished; one that changed
// nothing, as a genuine but old statement replayed with its package beside a
// never-updated installation, is refused, and what its update kept goes back.
TEST_F(InstallTest, AnExpiredStatementFinishesAnUpdateThatBeganAndBeginsNone) {
  struct Row {
    const char* label;
    bool mainExecutableReplaced;  // the stopped run got as far as that
  };
  const std::string newMain = "new main " + std::string(3000, 'M');
  const auto realClock = System().unixTimeSeconds;
  for (const Row& row : {Row{"Begun", true}, Row{"NeverBegun", false}}) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    Put("Durvane/durvane.exe", "old main");
    fs::create_directories(Host("Durvane/images/i.bmp"));
    Install(true, BuildPackage(FullPackage(false)));
    ASSERT_TRUE(Exists("Durvane/quillmoor-update.rec"));
    fs::remove(Host("Durvane/images/i.bmp"));
    // The main executable as it was stands for an installation the record's
    // update never touched: it is the first thing an update changes.
    if (!row.mainExecutableReplaced) Put("Durvane/durvane.exe", "old main");
    // Thirty-one days on: the statement, signed for thirty, has expired.
    static uint64_t (*clock)();
    clock = realClock;
    System().unixTimeSeconds = [] { return clock() + 31 * 86400; };
    ASSERT_TRUE(StartEngine());
    System().unixTimeSeconds = realClock;
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
    EXPECT_FALSE(Exists("Durvane/quillmoor-update.pkg"));
    EXPECT_TRUE(TempFolderContents().empty());
    if (row.mainExecutableReplaced) {
      EXPECT_TRUE(BoxesShown().empty());
      EXPECT_EQ(Read("Durvane/images/i.bmp"), std::string(5000, 'I'));
      EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.10");
      continue;
    }
    // What the update kept goes back: it had changed the group files.
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                     FormatMessage1(kUndone, kRecordUntrusted)});
    EXPECT_EQ(Read("Durvane/durvane.exe"), "old main");
    EXPECT_FALSE(Exists("Durvane/images/i.bmp"));
    EXPECT_FALSE(Exists("Durvane/help/a.htm"));
    EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.00");
  }
}

// A record whose serial is below the installed update's is refused as the
// version check refuses such a statement: a genuine record never falls
// below, the serial being written only when an update is complete.
TEST_F(InstallTest, ARecordBelowTheInstalledSerialIsRemovedWithNothingInstalled) {
  Put("Durvane/durvane.exe", "old main");
  fs::create_directories(Host("Durvane/images/i.bmp"));
  Install(true, BuildPackage(FullPackage(false)));
  ASSERT_TRUE(Exists("Durvane/quillmoor-update.rec"));
  // A later update finished by other means meanwhile.
  Put("Durvane/durvane.exe", "version 1.30");
  ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"Version\"=\"1.30\"\r\n"
           "\"UpdateSerial\"=dword:" + DwordText(1001) + "\r\n");
  fs::remove(Host("Durvane/images/i.bmp"));
  ASSERT_TRUE(StartEngine());
  EXPECT_TRUE(BoxesShown().empty());
  EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
  EXPECT_FALSE(Exists("Durvane/quillmoor-update.pkg"));
  EXPECT_EQ(Read("Durvane/durvane.exe"), "version 1.30");
  EXPECT_FALSE(Exists("Durvane/images/i.bmp"));
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, kSettingsKeyPath, "Version"), "1.30");
}

// The resume box stays in a window that offers Update: its reason names no
// button, also where a folder stands in the way.
TEST_F(InstallTest, TheResumeBoxNamesNoButtonTheWindowDoesNotOffer) {
  struct Row {
    const char* label;
    std::function<void()> meddle;  // after the stopped run
    std::string told;
  };
  const std::vector<Row> rows = {
      {"GroupFolderThatCannotBeMade",
       [this] {
         fs::remove_all(Host("Durvane/images"));
         Files().createFolder = [](const std::string&) { return false; };
       },
       FormatMessage1(kResumeFolderNotWritable, "C:\\Durvane\\images")},
      {"GroupFolderReplacedByAFile",
       [this] {
         fs::remove_all(Host("Durvane/samples"));
         Put("Durvane/samples", "a file");
       },
       FormatMessage1(kResumeFolderNotWritable, "C:\\Durvane\\samples")},
  };
  const std::string kExitButton = "[\x8F" "I\x97\xB9]";  // the close button's name, in code page 932
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    PutFreshInstallation();
    Put("Durvane/durvane.exe", "old");
    InstallFailingTheMainExecutable(true, BuildPackage(FullPackage(false)));
    ASSERT_TRUE(Exists("Durvane/quillmoor-update.rec"));
    const auto realCreateFolder = Files().createFolder;
    row.meddle();
    ASSERT_TRUE(StartEngine());
    Files().createFolder = realCreateFolder;
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" +
                                                     FormatMessage1(kUndone, row.told)});
    EXPECT_EQ(Read("Durvane/durvane.exe"), "old");
    for (const std::string& box : BoxesShown()) EXPECT_EQ(box.find(kExitButton), std::string::npos) << box;
    EXPECT_TRUE(frontEnd().Offered(Command::kUpdate));
  }
  // The refusal's own text, whose box ends the program, does name it.
  EXPECT_NE(std::string(kFolderNotWritable).find(kExitButton), std::string::npos);
}

// --- damaged packages ---------------------------------------------------------

TEST_F(InstallTest, DamagedPackageChangesNothingOutsideTemp) {
  Put("Durvane/durvane.exe", "old main");
  Put("Durvane/help/a.htm", "old help");
  const std::string whole = BuildPackage(FullPackage(false));
  const std::string before = UpdateKeysText();

  struct Damage {
    const char* label;
    std::string package;
  };
  std::vector<Damage> damages;
  for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, whole.size() / 2, whole.size() - 1})
    damages.push_back({"cut", whole.substr(0, cut)});
  for (const char* name : {"..\\evil.htm", "sub\\x.htm", "C:evil", "/etc/x", ".", ".."}) {
    damages.push_back({name, BuildPackage({{"help.txt", std::string("a.htm,") + name},
                                           {"a.htm", "x"},
                                           {name, "evil"},
                                           {"samples.txt", "*****"},
                                           {"images.txt", "*****"},
                                           {"durvane.exe", "new"}})});
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.label);
    EndRun();
    qmtest::ClearOsEventLog();
    Install(true, damage.package);
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kPackageDamaged});
    EXPECT_EQ(Read("Durvane/durvane.exe"), "old main");
    EXPECT_EQ(Read("Durvane/help/a.htm"), "old help");
    EXPECT_TRUE(TempFolderContents().empty());
    EXPECT_FALSE(Exists("evil.htm"));
    EXPECT_EQ(UpdateKeysText(), before);
    EXPECT_TRUE(frontEnd().Closed());
    EXPECT_FALSE(Ctx().UpdateDone);
  }
}

TEST_F(InstallTest, PlainJapaneseNamesAreInstalled) {
  // "ソフト.htm": its 0x5C trail byte is part of the character, not a folder.
  const std::string name = "\x83\x5C\x83t\x83g.htm";
  Put("Durvane/durvane.exe", "old");
  Install(true, BuildPackage({{"help.txt", name}, {name, "soft"}, {"samples.txt", "*****"},
                              {"images.txt", "*****"}, {"durvane.exe", "new"}}));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read("Durvane/help/ソフト.htm"), "soft");
}

// --- settings written after an update -----------------------------------------

struct SettingsCase {
  const char* label;
  const char* reg;  // what the registry holds before the update
  std::map<std::string, std::string> expected;  // "root\key|name" -> dump form
  const char* errorValue;                       // "" when every write succeeds
};

class SettingsAfterUpdate : public qmtest::MachineTest, public ::testing::WithParamInterface<SettingsCase> {};

std::string Dump(const RegValue& value) {
  if (value.type == RegType::Dword) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(value.data[i]);
    return "dword:" + std::to_string(v);
  }
  if (value.type == RegType::Sz) return "sz:" + value.data;  // with its zero byte
  return "type" + std::to_string(static_cast<int>(value.type));
}

TEST_P(SettingsAfterUpdate, WritesTheValuesOfAnUpdate) {
  const SettingsCase& c = GetParam();
  LoadRegFixture("installed.reg");
  ApplyReg(c.reg);
  ASSERT_TRUE(StartEngine());
  if (std::string(c.label) == "RefusedUserKey")
    registry().DenyOpen(RegRoot::CurrentUser, kSettingsKeyPath);
  if (std::string(c.label) == "RefusedMachineKey")
    registry().DenyWrite(RegRoot::LocalMachine, kSettingsKeyPath);
  if (std::string(c.label) == "RefusedUninstallKey")
    registry().DenyOpen(RegRoot::LocalMachine,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0");
  Ctx().release.LatestVersion = std::string(c.label) == "EmptyLatestVersion" ? "" : "1.10";
  Ctx().startup.LegacyOs = false;
  const AnsiString refused = WriteUpdateSettings(Ctx());

  for (const auto& [where, dump] : c.expected) {
    SCOPED_TRACE(where);
    const size_t bar = where.find('|');
    const std::string key = where.substr(0, bar);
    const RegRoot root = key.rfind("HKCU\\", 0) == 0 ? RegRoot::CurrentUser : RegRoot::LocalMachine;
    RegValue value;
    const bool present = registry().GetValue(root, key.substr(5), where.substr(bar + 1), &value);
    EXPECT_EQ(present ? Dump(value) : "<missing>", dump);
  }
  EXPECT_EQ(registry().OpenHandleCount(), 0);
  if (*c.errorValue) {
    EXPECT_EQ(refused, FormatMessage1(kRegWriteFailed, c.errorValue));
  } else {
    EXPECT_EQ(refused, "");
    EXPECT_EQ(Ctx().CacheMaxSize, 50000000);
  }
}

const std::string kZ("\0", 1);
const std::string kU = "HKCU\\Software\\Hobrin\\Durvane v1.0|";
const std::string kM = "HKLM\\Software\\Hobrin\\Durvane v1.0|";
const std::string kUn = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0|";

INSTANTIATE_TEST_SUITE_P(
    Registry, SettingsAfterUpdate,
    ::testing::Values(
        SettingsCase{"FirstUpdateForUser", "",
                     {{kU + "AX", "dword:3271"}, {kU + "HagakiY", "dword:945"}, {kU + "A3X", "dword:4724"},
                      {kU + "modInit2", "dword:10"}, {kM + "mshrink", "dword:1"},
                      {kM + "cmaxsize", "dword:50000000"}, {kM + "Version", "sz:1.10" + kZ},
                      {kM + "VersionPr", "sz:1.10" + kZ}, {kM + "VersionXr", "sz:1.10" + kZ},
                      {kM + "Vcheck", "sz:1010" + kZ}, {kUn + "publisher", "sz:Hobrin Inc." + kZ},
                      {kUn + "URLInfoAbout", "sz:http://www.hobrin.example/" + kZ}},
                     ""},
        SettingsCase{"LaterUpdateKeepsWhenMissingValues",
                     "[HKEY_CURRENT_USER\\Software\\Hobrin\\Durvane v1.0]\r\n\"AX\"=dword:00000001\r\n"
                     "\"A3X\"=dword:00000007\r\n\"modInit1\"=dword:00000000\r\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"mshrink\"=dword:00000000\r\n",
                     {{kU + "AX", "dword:3271"}, {kU + "A3X", "dword:7"}, {kU + "modInit1", "dword:0"},
                      {kU + "A3Y", "dword:3272"}, {kM + "mshrink", "dword:0"}},
                     ""},
        SettingsCase{"CacheSizeStoredAsText",
                     "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"cmaxsize\"=\"big\"\r\n",
                     {{kM + "cmaxsize", "sz:big" + kZ}}, ""},
        SettingsCase{"PublisherCapitalised",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                     "Durvane v1.0]\r\n\"Publisher\"=\"Installer\"\r\n",
                     {{kUn + "publisher", "sz:Installer" + kZ}, {kUn + "URLInfoAbout", "<missing>"}}, ""},
        SettingsCase{"UrlWithoutPublisherIsReplaced",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                     "Durvane v1.0]\r\n\"URLInfoAbout\"=\"http://old/\"\r\n",
                     {{kUn + "publisher", "sz:Hobrin Inc." + kZ},
                      {kUn + "URLInfoAbout", "sz:http://www.hobrin.example/" + kZ}},
                     ""},
        SettingsCase{"EmptyLatestVersion", "",
                     {{kM + "Version", "sz:" + kZ}, {kM + "VersionXr", "sz:" + kZ}}, ""},
        SettingsCase{"RefusedUserKey", "",
                     {{kU + "AX", "<missing>"}, {kM + "Version", "sz:1.00" + kZ}, {kM + "Vcheck", "<missing>"}},
                     "AX"},
        SettingsCase{"RefusedMachineKey", "",
                     {{kU + "AX", "dword:3271"}, {kM + "Version", "sz:1.00" + kZ}, {kUn + "publisher", "<missing>"}},
                     "mshrink"},
        SettingsCase{"RefusedUninstallKey", "",
                     {{kM + "Version", "sz:1.10" + kZ}, {kM + "Vcheck", "sz:1010" + kZ},
                      {kUn + "publisher", "<missing>"}},
                     "URLInfoAbout"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The exact order of file operations and pauses of an installation on a later
// system, for a package with one help file and a companion updater present.
// Around the steps of an update: what is checked before anything changes (the
// folders written, what the update will replace, read for the keep list, the
// room the new files need less the old ones removed), the kept folder, the
// package kept and the record of the update written to the disk, then the
// keep list; each old file kept (the main executable copied, the others
// moved) just before it would have been deleted; and the kept files and the
// record removed once the registry holds the new version. The copies lie in
// the run's own folder in TEMP and are deleted through their handles; the
// installation's folders are held while the update works in them; every
// file goes in under a staging name no one can foretell and takes its own
// name whole, through the handle that wrote it.
TEST_F(InstallTest, LaterSystemRunsTheFileStepsInOrder) {
  Put("Durvane/durvane.exe", "old main");
  Put("Durvane/durupdate.exe", "old companion");
  const std::vector<EntryContent> entries = {
      {"help.txt", "a.htm"}, {"a.htm", "A"},          {"samples.txt", "*****"},  {"images.txt", "*****"},
      {"durvane.exe", "M"},  {"durupdate.exe", "U"},  {"durupd_.exe", "D"},      {"irefr.exe", "R"},
      {"durPre.exe", "P"},
  };
  Install(false, BuildPackage(entries));
  std::vector<std::string> steps;
  // The writes of the decoder and of each copy (create, append, close) and
  // every read are left out.
  for (const std::string& event : qmtest::OsEventLog())
    if (event.rfind("create ", 0) != 0 && event.rfind("append ", 0) != 0 && event.rfind("close ", 0) != 0 &&
        event.rfind("read ", 0) != 0)
      steps.push_back(event);
  const std::vector<std::string> expected = {
      "setcwd C:\\Temp ok",
      "mkdir private C:\\Temp\\quillmoor-* ok",
      "folder C:\\Durvane yes",
      "folder C:\\Durvane\\help yes",
      "hold C:\\Durvane ok",
      "hold C:\\Durvane\\help ok",
      "kind C:\\Durvane\\durPre.exe nothing",
      "kind C:\\Durvane\\durupd_.exe nothing",
      "kind C:\\Durvane\\durupdate.exe file",
      "open plain C:\\Durvane\\durupdate.exe ok",
      "kind C:\\Durvane\\durvane.exe file",
      "open plain C:\\Durvane\\durvane.exe ok",
      "open plain C:\\Durvane\\durvane.exe ok",
      "kind C:\\Durvane\\help\\a.htm nothing",
      "kind C:\\Durvane\\help\\irefr.exe nothing",
      "size C:\\Durvane\\durvane.exe ok",
      "size C:\\Durvane\\durPre.exe fail",
      "exists C:\\Durvane\\durPre.exe no",
      "size C:\\Durvane\\durupd_.exe fail",
      "exists C:\\Durvane\\durupd_.exe no",
      "size C:\\Durvane\\durupdate.exe ok",
      "size C:\\Durvane\\durvane.exe ok",
      "size C:\\Durvane\\help\\a.htm fail",
      "size C:\\Durvane\\help\\irefr.exe fail",
      "free C:\\Durvane ok",
      "kind C:\\Durvane\\quillmoor-update.rec nothing",
      "kind C:\\Durvane\\quillmoor-update.pkg nothing",
      "mkdir private C:\\Durvane\\quillmoor-kept-* ok",
      "flush C:\\Durvane\\quillmoor-writing-*.tmp ok",
      "name C:\\Durvane\\quillmoor-writing-*.tmp -> C:\\Durvane\\quillmoor-update.pkg ok",
      "flush C:\\Durvane\\quillmoor-writing-*.tmp ok",
      "name C:\\Durvane\\quillmoor-writing-*.tmp -> C:\\Durvane\\quillmoor-update.rec ok",
      "kind C:\\Durvane\\quillmoor-kept-*\\list nothing",
      "flush C:\\Durvane\\quillmoor-kept-*\\quillmoor-writing-*.tmp ok",
      "name C:\\Durvane\\quillmoor-kept-*\\quillmoor-writing-*.tmp -> C:\\Durvane\\quillmoor-kept-*\\list ok",
      "delete held C:\\Durvane\\help\\quillmoor-probe-*.tmp ok",
      "kind C:\\Durvane\\quillmoor-kept-*\\1.kept nothing",
      "kind C:\\Durvane\\durvane.exe file",
      "open plain C:\\Durvane\\durvane.exe ok",
      "flush C:\\Durvane\\quillmoor-kept-*\\quillmoor-writing-*.tmp ok",
      "name C:\\Durvane\\quillmoor-kept-*\\quillmoor-writing-*.tmp -> C:\\Durvane\\quillmoor-kept-*\\1.kept ok",
      "setattr C:\\Durvane\\durvane.exe 128",
      "sleep 100",
      "exists C:\\Durvane\\durvane.exe yes",
      "delete C:\\Durvane\\durvane.exe ok",
      "setattr C:\\Durvane\\help\\a.htm 128",
      "sleep 100",
      "delete C:\\Durvane\\help\\a.htm fail",
      "sleep 10000",
      "exists C:\\Durvane\\durvane.exe no",
      "flush C:\\Durvane\\quillmoor-copy-*.tmp ok",
      "name C:\\Durvane\\quillmoor-copy-*.tmp -> C:\\Durvane\\durvane.exe ok",
      "delete held C:\\Temp\\quillmoor-*\\durvane.exe ok",
      "exists C:\\Durvane\\durupdate.exe yes",
      "kind C:\\Durvane\\quillmoor-kept-*\\0.kept nothing",
      "kind C:\\Durvane\\durupdate.exe file",
      "move C:\\Durvane\\durupdate.exe -> C:\\Durvane\\quillmoor-kept-*\\0.kept ok",
      "setattr C:\\Durvane\\durupdate.exe 128",
      "sleep 100",
      "delete C:\\Durvane\\durupdate.exe fail",
      "exists C:\\Durvane\\durupdate.exe no",
      "flush C:\\Durvane\\quillmoor-copy-*.tmp ok",
      "name C:\\Durvane\\quillmoor-copy-*.tmp -> C:\\Durvane\\durupdate.exe ok",
      "delete held C:\\Temp\\quillmoor-*\\durupdate.exe ok",
      "sleep 100",
      "exists C:\\Durvane\\durupd_.exe no",
      "flush C:\\Durvane\\quillmoor-copy-*.tmp ok",
      "name C:\\Durvane\\quillmoor-copy-*.tmp -> C:\\Durvane\\durupd_.exe ok",
      "delete held C:\\Temp\\quillmoor-*\\durupd_.exe ok",
      "sleep 100",
      "setattr C:\\Durvane\\help\\irefr.exe 128",
      "sleep 100",
      "delete C:\\Durvane\\help\\irefr.exe fail",
      "exists C:\\Durvane\\help\\irefr.exe no",
      "flush C:\\Durvane\\help\\quillmoor-copy-*.tmp ok",
      "name C:\\Durvane\\help\\quillmoor-copy-*.tmp -> C:\\Durvane\\help\\irefr.exe ok",
      "delete held C:\\Temp\\quillmoor-*\\irefr.exe ok",
      "sleep 100",
      "setattr C:\\Durvane\\durPre.exe 128",
      "sleep 100",
      "exists C:\\Durvane\\durPre.exe no",
      "flush C:\\Durvane\\quillmoor-copy-*.tmp ok",
      "name C:\\Durvane\\quillmoor-copy-*.tmp -> C:\\Durvane\\durPre.exe ok",
      "delete held C:\\Temp\\quillmoor-*\\durPre.exe ok",
      "exists C:\\Durvane\\help\\a.htm no",
      "flush C:\\Durvane\\help\\quillmoor-copy-*.tmp ok",
      "name C:\\Durvane\\help\\quillmoor-copy-*.tmp -> C:\\Durvane\\help\\a.htm ok",
      "setattr C:\\Durvane\\help\\a.htm 1",
      "delete held C:\\Temp\\quillmoor-*\\help.txt ok",
      "delete held C:\\Temp\\quillmoor-*\\a.htm ok",
      "delete held C:\\Temp\\quillmoor-*\\samples.txt ok",
      "delete held C:\\Temp\\quillmoor-*\\images.txt ok",
      "setcwd C:\\ ok",
      "list C:\\Durvane\\quillmoor-kept-*\\* ok",
      "kind C:\\Durvane\\quillmoor-kept-*\\0.kept file",
      "setattr C:\\Durvane\\quillmoor-kept-*\\0.kept 128",
      "remove C:\\Durvane\\quillmoor-kept-*\\0.kept ok",
      "kind C:\\Durvane\\quillmoor-kept-*\\1.kept file",
      "setattr C:\\Durvane\\quillmoor-kept-*\\1.kept 128",
      "remove C:\\Durvane\\quillmoor-kept-*\\1.kept ok",
      "kind C:\\Durvane\\quillmoor-kept-*\\list file",
      "setattr C:\\Durvane\\quillmoor-kept-*\\list 128",
      "remove C:\\Durvane\\quillmoor-kept-*\\list ok",
      "release and remove C:\\Durvane\\quillmoor-kept-* ok",
      "remove C:\\Durvane\\quillmoor-update.rec ok",
      "remove C:\\Durvane\\quillmoor-update.pkg ok",
      "release C:\\Durvane ok",
      "release C:\\Durvane\\help ok",
      "release and remove C:\\Temp\\quillmoor-* ok",
  };
  EXPECT_EQ(steps, expected);
}

}  // namespace
