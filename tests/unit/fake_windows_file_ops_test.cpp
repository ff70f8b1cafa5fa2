#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "fake_windows/host_paths.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/delete_refusals.h"
#include "support/host_files.h"
#include "support/machine_reset.h"
#include "support/recorded_calls.h"

namespace {

const std::string kSoftware = "\x83\x5C\x83\x74\x83\x67";  // "ソフト"
const std::string kTable = "\x95\x5C";                     // "表"

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetMachine();
    ASSERT_FALSE(root_.Path().empty());
    fake_windows::SetDriveRoot('C', root_.Path());
    std::filesystem::create_directories(root_ / "app/help");
  }
  void TearDown() override { qmtest::ResetMachine(); }

  void HostFile(const std::string& relative, const std::string& data) { qmtest::WriteHostFile(root_ / relative, data); }
  std::string HostData(const std::string& relative) { return qmtest::ReadHostFile(root_ / relative); }
  bool HostExists(const std::string& relative) { return std::filesystem::exists(root_ / relative); }
  // A file written through the table as the updater writes its own: new.
  void WriteNew(const std::string& path, const std::string& data) {
    HeldFile* file = Files().createNew(path);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_TRUE(Files().appendToFile(file, data.data(), data.size()));
    ASSERT_TRUE(Files().closeFile(file));
  }
  bool OwnerWritable(const std::string& relative) {
    struct stat info;
    return ::stat((root_ / relative).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
  }

  qmtest::TempFolder root_;
};

TEST_F(FileOpsTest, InstallationFolderWithDoubleByteNamesHoldsRealHostFiles) {
  std::filesystem::create_directories(root_ / "Program Files/ソフト");
  const std::string folder = "C:\\Program Files\\" + kSoftware;
  const std::string exe = folder + "\\durvane.exe";

  WriteNew(exe, "MZ payload");
  EXPECT_EQ(HostData("Program Files/ソフト/durvane.exe"), "MZ payload");  // UTF-8 name on the host

  uint64_t plainSize = 0;
  HeldFile* plain = Files().openPlainFile(exe, 100, &plainSize);
  ASSERT_NE(plain, nullptr);
  std::string data;
  ASSERT_TRUE(Files().readFromFile(plain, 0, 100, &data));
  EXPECT_EQ(data, "MZ payload");
  EXPECT_EQ(plainSize, 10u);
  EXPECT_TRUE(Files().closeFile(plain));

  WriteNew(exe + ".new", "MZ new");
  ASSERT_TRUE(Files().moveNoReplace(exe + ".new", folder + "\\" + kTable + ".exe"));
  EXPECT_EQ(HostData("Program Files/ソフト/表.exe"), "MZ new");
  EXPECT_TRUE(Files().fileExists(folder + "\\" + kTable + ".exe"));
  uint64_t size = 0;
  ASSERT_TRUE(Files().fileSize(folder + "\\" + kTable + ".exe", &size));
  EXPECT_EQ(size, 6u);

  ASSERT_TRUE(Files().deleteFile(exe));
  EXPECT_FALSE(HostExists("Program Files/ソフト/durvane.exe"));
  EXPECT_FALSE(Files().fileExists(exe));
}

TEST_F(FileOpsTest, MoveNeverReplacesAndNewFilesNeverOverwrite) {
  HostFile("app/new.exe", "new");
  HostFile("app/old.exe", "old");
  struct Case {
    std::string from, to;
    bool ok;
  };
  const Case moves[] = {
      {"C:\\app\\new.exe", "C:\\app\\old.exe", false},  // the new name exists
      {"C:\\app\\missing.exe", "C:\\app\\x.exe", false},
      {"C:\\app\\new.exe", "C:\\app\\help", false},     // a folder of that name
      {"C:\\app\\new.exe", "C:\\app\\nofolder\\x.exe", false},
      {"C:\\app\\new.exe", "D:\\unmapped.exe", false},
      {"C:\\app\\new.exe", "C:\\app\\help\\new.exe", true},
  };
  for (const Case& c : moves) EXPECT_EQ(Files().moveNoReplace(c.from, c.to), c.ok) << c.to;
  EXPECT_EQ(HostData("app/old.exe"), "old");
  EXPECT_EQ(HostData("app/help/new.exe"), "new");
  EXPECT_FALSE(HostExists("app/new.exe"));

  for (const char* taken : {"C:\\app\\old.exe", "C:\\app\\help", "C:\\app\\nofolder\\x", "C:\\app\\y\\"})
    EXPECT_EQ(Files().createNew(taken), nullptr) << taken;
  EXPECT_EQ(HostData("app/old.exe"), "old");

  EXPECT_TRUE(Files().createFolder("C:\\app\\samples"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "app/samples"));
  EXPECT_FALSE(Files().createFolder("C:\\app\\samples"));  // exists
  EXPECT_FALSE(Files().createFolder("C:\\app\\old.exe"));
  EXPECT_FALSE(Files().createFolder("C:\\app\\a\\b"));    // no parent
}

// A held file is read back through its own handle, also after it was
// emptied and written again, and its bytes are on the disk under its name.
TEST_F(FileOpsTest, HeldFilesReadBackWhatWasWritten) {
  HeldFile* file = Files().createNew("C:\\app\\held.bin");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(Files().appendToFile(file, "first ", 6));
  ASSERT_TRUE(Files().appendToFile(file, "piece", 5));
  std::string data;
  ASSERT_TRUE(Files().readFromFile(file, 6, 100, &data));
  EXPECT_EQ(data, "piece");
  ASSERT_TRUE(Files().readFromFile(file, 11, 100, &data));
  EXPECT_EQ(data, "");
  ASSERT_TRUE(Files().truncateFile(file));
  ASSERT_TRUE(Files().appendToFile(file, "again", 5));
  ASSERT_TRUE(Files().readFromFile(file, 0, 3, &data));
  EXPECT_EQ(data, "aga");
  EXPECT_EQ(HostData("app/held.bin"), "again");
  EXPECT_TRUE(Files().closeFile(file));

  EXPECT_EQ(Files().createNew("C:\\app\\held.bin"), nullptr);
}

TEST_F(FileOpsTest, DeleteFollowsTheWindowsRules) {
  HostFile("app/plain.exe", "x");
  HostFile("app/locked.exe", "x");
  HostFile("app/readonly.exe", "x");
  ASSERT_TRUE(Files().setAttributes("C:\\app\\readonly.exe", FILE_ATTRIBUTE_READONLY));
  qmtest::SetDeleteRefusal([](const std::string& path) { return path == "C:\\app\\locked.exe"; });

  EXPECT_TRUE(Files().deleteFile("C:\\app\\plain.exe"));
  EXPECT_FALSE(Files().deleteFile("C:\\app\\plain.exe"));  // gone already
  EXPECT_FALSE(Files().deleteFile("C:\\app\\locked.exe"));
  EXPECT_FALSE(Files().deleteFile("C:\\app\\readonly.exe"));
  EXPECT_FALSE(Files().deleteFile("C:\\app\\help"));
  EXPECT_TRUE(HostExists("app/locked.exe"));
  EXPECT_TRUE(HostExists("app/readonly.exe"));
  EXPECT_TRUE(HostExists("app/help"));

  ASSERT_TRUE(Files().setAttributes("C:\\app\\readonly.exe", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(Files().deleteFile("C:\\app\\readonly.exe"));
  qmtest::SetDeleteRefusal(nullptr);
  EXPECT_TRUE(Files().deleteFile("C:\\app\\locked.exe"));
}

TEST_F(FileOpsTest, AttributesAreTheOwnerWriteBit) {
  HostFile("app/f.txt", "x");
  EXPECT_FALSE(Files().isReadOnly("C:\\app\\f.txt"));
  ASSERT_TRUE(Files().setAttributes("C:\\app\\f.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(OwnerWritable("app/f.txt"));
  EXPECT_TRUE(Files().isReadOnly("C:\\app\\f.txt"));
  EXPECT_EQ(Files().openForAppending("C:\\app\\f.txt"), nullptr);
  EXPECT_FALSE(Files().removeName("C:\\app\\f.txt"));
  EXPECT_EQ(HostData("app/f.txt"), "x");
  ASSERT_TRUE(Files().setAttributes("C:\\app\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(OwnerWritable("app/f.txt"));
  EXPECT_FALSE(Files().isReadOnly("C:\\app\\f.txt"));
  HeldFile* log = Files().openForAppending("C:\\app\\f.txt");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(Files().appendToFile(log, "+", 1));
  EXPECT_TRUE(Files().closeFile(log));
  EXPECT_EQ(HostData("app/f.txt"), "x+");
  EXPECT_FALSE(Files().setAttributes("C:\\app\\missing.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(Files().isReadOnly("C:\\app\\missing.txt"));
}

TEST_F(FileOpsTest, ExistsMeansAnExistingFileThatIsNoFolder) {
  HostFile("app/f.txt", "x");
  EXPECT_TRUE(Files().fileExists("C:\\app\\f.txt"));
  EXPECT_TRUE(Files().fileExists("c:/APP/../app/f.txt"));
  EXPECT_FALSE(Files().fileExists("C:\\app\\f.txt\\"));
  EXPECT_FALSE(Files().fileExists("C:\\app\\help"));
  EXPECT_FALSE(Files().fileExists("C:\\app\\missing.txt"));
  EXPECT_FALSE(Files().fileExists("Q:\\app\\f.txt"));
}

TEST_F(FileOpsTest, CurrentDirectoryIsEmulatedAndResolvesRelativePaths) {
  EXPECT_EQ(Files().getCurrentDir(), "C:\\");
  ASSERT_TRUE(Files().setCurrentDir("c:\\app\\help\\"));
  EXPECT_EQ(Files().getCurrentDir(), "C:\\app\\help");
  WriteNew("entry.bin", "data");
  EXPECT_EQ(HostData("app/help/entry.bin"), "data");
  ASSERT_TRUE(Files().setCurrentDir(".."));
  EXPECT_EQ(Files().getCurrentDir(), "C:\\app");

  HostFile("app/f.txt", "x");
  EXPECT_FALSE(Files().setCurrentDir("C:\\app\\f.txt"));
  EXPECT_FALSE(Files().setCurrentDir("C:\\app\\missing"));
  EXPECT_FALSE(Files().setCurrentDir("D:\\"));
  EXPECT_EQ(Files().getCurrentDir(), "C:\\app");
}

TEST_F(FileOpsTest, EventLogKeepsFileOperationsAndPausesInOrder) {
  HostFile("app/durvane.exe", "old");
  HostFile("t.exe", "new");
  Files().setAttributes("C:\\app\\durvane.exe", FILE_ATTRIBUTE_NORMAL);
  System().sleep(100);
  Files().fileExists("C:\\app\\durvane.exe");
  Files().deleteFile("C:\\app\\durvane.exe");
  Files().moveNoReplace("C:\\t.exe", "C:\\app\\durvane.exe");
  Files().moveNoReplace("C:\\app\\durvane.exe", "C:\\app\\durvane.exe");
  Files().setCurrentDir("C:\\app");
  HeldFile* file = Files().createNew("w-0123456789abcdef.txt");
  Files().nameHeldFile(file, "w.txt");
  Files().deleteHeldFile(file);

  const std::vector<std::string> expected = {
      "setattr C:\\app\\durvane.exe 128",
      "sleep 100",
      "exists C:\\app\\durvane.exe yes",
      "delete C:\\app\\durvane.exe ok",
      "move C:\\t.exe -> C:\\app\\durvane.exe ok",
      "move C:\\app\\durvane.exe -> C:\\app\\durvane.exe fail",
      "setcwd C:\\app ok",
      "create new w-*.txt ok",  // a name no one can foretell, recorded without its random part
      "name w-*.txt -> w.txt ok",
      "delete held w.txt ok",
  };
  EXPECT_EQ(qmtest::OsEventLog(), expected);
  qmtest::ClearOsEventLog();
  EXPECT_TRUE(qmtest::OsEventLog().empty());
}

TEST_F(FileOpsTest, ResetRestoresPatchedEntries) {
  Files().fileExists = [](const std::string&) { return true; };
  EXPECT_TRUE(Files().fileExists("C:\\nothing"));
  qmtest::ResetMachine();
  fake_windows::SetDriveRoot('C', root_.Path());
  EXPECT_FALSE(Files().fileExists("C:\\nothing"));
}

}  // namespace
