// The file operations that keep the updater to what it made, on the host's
// real links: a symbolic link stands in for a Windows symbolic link or
// junction, a host hard link for an NTFS one. Every row plants something at
// a name and checks both what the call answers and that the victim the link
// leads to is exactly as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "fake_windows/host_paths.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/machine_reset.h"

namespace {

namespace fs = std::filesystem;

constexpr char kVictimBytes[] = "[boot loader]\r\ntimeout=30\r\n";

class GuardedFileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetMachine();
    fake_windows::SetDriveRoot('C', root_.Path());
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "outside");
    qmtest::WriteHostFile(Victim(), kVictimBytes);
  }
  void TearDown() override { qmtest::ResetMachine(); }

  fs::path Host(const std::string& relative) const { return root_ / relative; }
  fs::path Victim() const { return root_ / "outside/victim.ini"; }
  void ExpectVictimUntouched() const {
    EXPECT_EQ(qmtest::ReadHostFile(Victim()), kVictimBytes);
    struct stat info;
    ASSERT_EQ(::stat(Victim().c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
  }

  qmtest::TempFolder root_;
};

// What can be planted at a name, as another program of the user plants it.
struct Plant {
  const char* label;
  std::function<void(const fs::path& at, const fs::path& victim)> make;
  NameKind kind;
};

const Plant kPlants[] = {
    {"nothing", [](const fs::path&, const fs::path&) {}, NameKind::kNothing},
    {"plain file", [](const fs::path& at, const fs::path&) { qmtest::WriteHostFile(at, "x"); }, NameKind::kFile},
    {"empty folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, NameKind::kFolder},
    {"hard link to the victim", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); },
     NameKind::kLinkedFile},
    {"symbolic link to the victim", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); },
     NameKind::kLink},
    {"dangling symbolic link", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".none", at); },
     NameKind::kLink},
    {"link to a folder", [](const fs::path& at, const fs::path& v) { fs::create_directory_symlink(v.parent_path(), at); },
     NameKind::kLink},
    {"pipe", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0600); }, NameKind::kUnknown},
};

// Each plant: what the name is, what opening it plain or for appending
// answers, and that removing the name removes only the name.
TEST_F(GuardedFileOpsTest, PlantedNamesAreNeverFollowed) {
  for (const Plant& plant : kPlants) {
    SCOPED_TRACE(plant.label);
    const fs::path at = Host("app/quillmoor-update.rec");
    fs::remove_all(at);
    plant.make(at, Victim());
    const std::string name = "C:\\app\\quillmoor-update.rec";

    EXPECT_EQ(Files().nameKind(name), plant.kind);
    uint64_t size = 0;
    HeldFile* plain = Files().openPlainFile(name, 1 << 20, &size);
    EXPECT_EQ(plain != nullptr, plant.kind == NameKind::kFile);
    if (plain) Files().closeFile(plain);
    HeldFile* appended = Files().openForAppending(name);
    const bool appendable = plant.kind == NameKind::kNothing || plant.kind == NameKind::kFile;
    EXPECT_EQ(appended != nullptr, appendable);
    if (appended) {
      EXPECT_TRUE(Files().appendToFile(appended, "line\r\n", 6));
      Files().closeFile(appended);
    }
    ExpectVictimUntouched();

    EXPECT_TRUE(Files().removeName(name));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
    ExpectVictimUntouched();
  }
}

// A new file is created only where nothing has the name, a dangling link
// included, which Windows' CREATE_NEW and the host's O_EXCL both refuse.
TEST_F(GuardedFileOpsTest, NewFilesAreCreatedOnlyOnFreeNames) {
  for (const Plant& plant : kPlants) {
    SCOPED_TRACE(plant.label);
    const fs::path at = Host("app/copy.tmp");
    fs::remove_all(at);
    plant.make(at, Victim());
    HeldFile* file = Files().createNew("C:\\app\\copy.tmp");
    EXPECT_EQ(file != nullptr, plant.kind == NameKind::kNothing);
    if (file) {
      EXPECT_TRUE(Files().appendToFile(file, "new", 3));
      EXPECT_TRUE(Files().deleteHeldFile(file));
    }
    ExpectVictimUntouched();
    fs::remove_all(at);
  }
}

// A file read back is bounded: nothing larger than it can be is opened.
TEST_F(GuardedFileOpsTest, PlainFilesAreReadOnlyWithinTheirBound) {
  qmtest::WriteHostFile(Host("app/record"), std::string(4096, 'r'));
  uint64_t size = 0;
  EXPECT_EQ(Files().openPlainFile("C:\\app\\record", 4095, &size), nullptr);
  HeldFile* file = Files().openPlainFile("C:\\app\\record", 4096, &size);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(size, 4096u);
  Files().closeFile(file);
}

// The name goes to the held file and to no other: an existing name is never
// replaced, and a file put at the staging name meanwhile is never named.
TEST_F(GuardedFileOpsTest, HeldFilesAreNamedAndDeletedThroughTheirHandles) {
  qmtest::WriteHostFile(Host("app/durvane.exe"), "old");
  HeldFile* staging = Files().createNew("C:\\app\\quillmoor-copy-1.tmp");
  ASSERT_NE(staging, nullptr);
  ASSERT_TRUE(Files().appendToFile(staging, "new", 3));
  EXPECT_FALSE(Files().nameHeldFile(staging, "C:\\app\\durvane.exe"));
  EXPECT_EQ(qmtest::ReadHostFile(Host("app/durvane.exe")), "old");
  ASSERT_TRUE(Files().nameHeldFile(staging, "C:\\app\\help.htm"));
  EXPECT_EQ(qmtest::ReadHostFile(Host("app/help.htm")), "new");
  EXPECT_FALSE(fs::exists(Host("app/quillmoor-copy-1.tmp")));
  EXPECT_TRUE(Files().closeFile(staging));

  // Swapped for a hard link to the victim after it was created.
  HeldFile* swapped = Files().createNew("C:\\app\\quillmoor-copy-2.tmp");
  ASSERT_NE(swapped, nullptr);
  fs::remove(Host("app/quillmoor-copy-2.tmp"));
  fs::create_hard_link(Victim(), Host("app/quillmoor-copy-2.tmp"));
  EXPECT_FALSE(Files().nameHeldFile(swapped, "C:\\app\\new.exe"));
  EXPECT_FALSE(fs::exists(Host("app/new.exe")));
  EXPECT_FALSE(Files().deleteHeldFile(swapped));
  EXPECT_TRUE(fs::exists(Host("app/quillmoor-copy-2.tmp")));
  ExpectVictimUntouched();
}

// A held folder is the folder the program works in, whatever is put at its
// name later: Windows refuses to rename a folder held this way, and the
// host's descriptor keeps the program in the folder it examined.
TEST_F(GuardedFileOpsTest, HeldFoldersCannotBeRepointed) {
  fs::create_directories(Host("app/help"));
  HeldFolder* help = Files().holdFolder("C:\\app\\help");
  ASSERT_NE(help, nullptr);
  // As on Windows, a folder held may be held again, and let go again alone.
  HeldFolder* again = Files().holdFolder("C:\\app\\help");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(Files().releaseFolder(again, false));
  fs::rename(Host("app/help"), Host("app/help.moved"));
  fs::create_directory_symlink(Host("outside"), Host("app/help"));

  HeldFile* file = Files().createNew("C:\\app\\help\\victim.ini");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(Files().appendToFile(file, "new", 3));
  Files().closeFile(file);
  ExpectVictimUntouched();
  EXPECT_EQ(qmtest::ReadHostFile(Host("app/help.moved/victim.ini")), "new");
  EXPECT_TRUE(Files().releaseFolder(help, false));

  EXPECT_EQ(Files().holdFolder("C:\\app\\help"), nullptr);  // a link is held as no folder
  EXPECT_EQ(Files().holdFolder("C:\\app\\missing"), nullptr);
}

// The run's own folder: new (a name taken in any way refuses it), open to
// its owner alone, and removed when released empty, never through a link
// put at its name.
TEST_F(GuardedFileOpsTest, PrivateFoldersAreNewOwnAndRemovedOnlyEmpty) {
  for (const Plant& plant : kPlants) {
    if (plant.kind == NameKind::kNothing) continue;
    SCOPED_TRACE(plant.label);
    fs::remove_all(Host("app/work"));
    plant.make(Host("app/work"), Victim());
    EXPECT_EQ(Files().createPrivateFolder("C:\\app\\work"), nullptr);
    ExpectVictimUntouched();
    fs::remove_all(Host("app/work"));
  }

  HeldFolder* work = Files().createPrivateFolder("C:\\app\\work");
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(fs::status(Host("app/work")).permissions() & fs::perms::all, fs::perms::owner_all);
  qmtest::WriteHostFile(Host("app/work/left.tmp"), "x");
  EXPECT_FALSE(Files().releaseFolder(work, true));
  EXPECT_TRUE(fs::exists(Host("app/work/left.tmp")));

  fs::remove(Host("app/work/left.tmp"));
  work = Files().createPrivateFolder("C:\\app\\work2");
  ASSERT_NE(work, nullptr);
  fs::rename(Host("app/work2"), Host("app/work2.moved"));
  fs::create_directory_symlink(Host("outside"), Host("app/work2"));
  EXPECT_FALSE(Files().releaseFolder(work, true));
  EXPECT_TRUE(fs::is_symlink(Host("app/work2")));
  ExpectVictimUntouched();
}

TEST_F(GuardedFileOpsTest, ListedNamesAreThoseWithThePrefix) {
  for (const char* name : {"quillmoor-copy-1.tmp", "quillmoor-copy.tmp", "quillmoor-probe-2.tmp", "durvane.exe"})
    qmtest::WriteHostFile(Host("app") / name, "x");
  fs::create_symlink(Victim(), Host("app/quillmoor-copy-3.tmp"));
  std::vector<std::string> names;
  ASSERT_TRUE(Files().listNames("C:\\app", "quillmoor-copy", &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"quillmoor-copy-1.tmp", "quillmoor-copy-3.tmp", "quillmoor-copy.tmp"}));
  EXPECT_FALSE(Files().listNames("C:\\app\\missing", "", &names));
}

}  // namespace
