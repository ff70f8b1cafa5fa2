#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/posix/backend_reset.h"
#include "platform/posix/file_ops.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/os_event_log.h"
#include "posix_temp_folder.h"

namespace {

const std::string kSoftware = "\x83\x5C\x83\x74\x83\x67";  // "ソフト"
const std::string kTable = "\x95\x5C";                     // "表"

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    posix::ResetPosixBackend();
    ASSERT_FALSE(root_.Path().empty());
    posix::SetDriveRoot('C', root_.Path());
    std::filesystem::create_directories(root_ / "app/help");
  }
  void TearDown() override { posix::ResetPosixBackend(); }

  void HostFile(const std::string& relative, const std::string& data) { PosixTempFolder::WriteHostFile(root_ / relative, data); }
  std::string HostData(const std::string& relative) { return PosixTempFolder::ReadHostFile(root_ / relative); }
  bool HostExists(const std::string& relative) { return std::filesystem::exists(root_ / relative); }
  bool OwnerWritable(const std::string& relative) {
    struct stat info;
    return ::stat((root_ / relative).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
  }

  PosixTempFolder root_;
};

TEST_F(FileOpsTest, InstallationFolderWithDoubleByteNamesHoldsRealHostFiles) {
  std::filesystem::create_directories(root_ / "Program Files/ソフト");
  const std::string folder = "C:\\Program Files\\" + kSoftware;
  const std::string exe = folder + "\\durvane.exe";

  ASSERT_TRUE(Files().writeWholeFile(exe, "MZ payload"));
  EXPECT_EQ(HostData("Program Files/ソフト/durvane.exe"), "MZ payload");  // UTF-8 name on the host

  std::string data;
  ASSERT_TRUE(Files().readWholeFile(exe, &data));
  EXPECT_EQ(data, "MZ payload");

  ASSERT_TRUE(Files().copyNoOverwrite(exe, folder + "\\" + kTable + ".exe"));
  EXPECT_EQ(HostData("Program Files/ソフト/表.exe"), "MZ payload");
  EXPECT_TRUE(Files().fileExists(folder + "\\" + kTable + ".exe"));

  ASSERT_TRUE(Files().deleteFile(exe));
  EXPECT_FALSE(HostExists("Program Files/ソフト/durvane.exe"));
  EXPECT_FALSE(Files().fileExists(exe));
}

TEST_F(FileOpsTest, CopyNeverOverwritesAndLeavesNothingHalfDone) {
  HostFile("app/new.exe", "new");
  HostFile("app/old.exe", "old");
  struct Case {
    std::string source, destination;
    bool ok;
  };
  const Case cases[] = {
      {"C:\\app\\new.exe", "C:\\app\\old.exe", false},        // destination exists
      {"C:\\app\\new.exe", "C:\\app\\new.exe", false},        // onto itself
      {"C:\\app\\missing.exe", "C:\\app\\copy1.exe", false},  // no source
      {"C:\\app\\help", "C:\\app\\copy2.exe", false},         // a folder is no file
      {"C:\\app\\new.exe", "C:\\app\\nofolder\\x.exe", false},
      {"C:\\app\\new.exe", "C:\\app\\help", false},           // destination is a folder
      {"C:\\app\\new.exe", "C:\\app\\copy3.exe\\", false},
      {"C:\\app\\new.exe", "D:\\unmapped.exe", false},
      {"C:\\app\\new.exe", "C:\\app\\help\\new.exe", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Files().copyNoOverwrite(c.source, c.destination), c.ok) << c.destination;

  EXPECT_EQ(HostData("app/old.exe"), "old");
  EXPECT_EQ(HostData("app/new.exe"), "new");
  EXPECT_EQ(HostData("app/help/new.exe"), "new");
  EXPECT_FALSE(HostExists("app/copy1.exe"));
  EXPECT_FALSE(HostExists("app/copy2.exe"));
  // Only the files named above: no temporary copy is left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "app")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3);  // help, new.exe, old.exe
}

TEST_F(FileOpsTest, CopyCarriesTheReadOnlyState) {
  HostFile("app/readme.txt", "text");
  ASSERT_TRUE(Files().setAttributes("C:\\app\\readme.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(Files().copyNoOverwrite("C:\\app\\readme.txt", "C:\\app\\help\\readme.txt"));
  EXPECT_FALSE(OwnerWritable("app/help/readme.txt"));
  EXPECT_FALSE(Files().deleteFile("C:\\app\\help\\readme.txt"));
}

TEST_F(FileOpsTest, DeleteFollowsTheWindowsRules) {
  HostFile("app/plain.exe", "x");
  HostFile("app/locked.exe", "x");
  HostFile("app/readonly.exe", "x");
  ASSERT_TRUE(Files().setAttributes("C:\\app\\readonly.exe", FILE_ATTRIBUTE_READONLY));
  posix::SetDeleteRefusal([](const std::string& path) { return path == "C:\\app\\locked.exe"; });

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
  posix::SetDeleteRefusal(nullptr);
  EXPECT_TRUE(Files().deleteFile("C:\\app\\locked.exe"));
}

TEST_F(FileOpsTest, AttributesAreTheOwnerWriteBit) {
  HostFile("app/f.txt", "x");
  ASSERT_TRUE(Files().setAttributes("C:\\app\\f.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(OwnerWritable("app/f.txt"));
  EXPECT_FALSE(Files().writeWholeFile("C:\\app\\f.txt", "changed"));
  EXPECT_EQ(HostData("app/f.txt"), "x");
  ASSERT_TRUE(Files().setAttributes("C:\\app\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(OwnerWritable("app/f.txt"));
  EXPECT_TRUE(Files().writeWholeFile("C:\\app\\f.txt", "changed"));
  EXPECT_EQ(HostData("app/f.txt"), "changed");
  EXPECT_FALSE(Files().setAttributes("C:\\app\\missing.txt", FILE_ATTRIBUTE_NORMAL));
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
  ASSERT_TRUE(Files().writeWholeFile("entry.bin", "data"));
  EXPECT_EQ(HostData("app/help/entry.bin"), "data");
  ASSERT_TRUE(Files().setCurrentDir(".."));
  EXPECT_EQ(Files().getCurrentDir(), "C:\\app");

  HostFile("app/f.txt", "x");
  EXPECT_FALSE(Files().setCurrentDir("C:\\app\\f.txt"));
  EXPECT_FALSE(Files().setCurrentDir("C:\\app\\missing"));
  EXPECT_FALSE(Files().setCurrentDir("D:\\"));
  EXPECT_EQ(Files().getCurrentDir(), "C:\\app");
}

TEST_F(FileOpsTest, ReadAndWriteFailWithoutAFile) {
  std::string data = "untouched";
  EXPECT_FALSE(Files().readWholeFile("C:\\app\\missing.txt", &data));
  EXPECT_FALSE(Files().readWholeFile("C:\\app\\help", &data));
  EXPECT_EQ(data, "untouched");
  EXPECT_FALSE(Files().writeWholeFile("C:\\app\\help", "x"));
  EXPECT_FALSE(Files().writeWholeFile("C:\\app\\nofolder\\x", "x"));
  ASSERT_TRUE(Files().writeWholeFile("C:\\app\\empty", ""));
  ASSERT_TRUE(Files().readWholeFile("C:\\app\\empty", &data));
  EXPECT_EQ(data, "");
}

TEST_F(FileOpsTest, EventLogKeepsFileOperationsAndPausesInOrder) {
  HostFile("app/durvane.exe", "old");
  HostFile("t.exe", "new");
  Files().setAttributes("C:\\app\\durvane.exe", FILE_ATTRIBUTE_NORMAL);
  System().sleep(100);
  Files().fileExists("C:\\app\\durvane.exe");
  Files().deleteFile("C:\\app\\durvane.exe");
  Files().copyNoOverwrite("C:\\t.exe", "C:\\app\\durvane.exe");
  Files().copyNoOverwrite("C:\\t.exe", "C:\\app\\durvane.exe");
  Files().setCurrentDir("C:\\app");
  Files().writeWholeFile("w.txt", "x");
  std::string data;
  Files().readWholeFile("w.txt", &data);

  const std::vector<std::string> expected = {
      "setattr C:\\app\\durvane.exe 128",
      "sleep 100",
      "exists C:\\app\\durvane.exe yes",
      "delete C:\\app\\durvane.exe ok",
      "copy C:\\t.exe -> C:\\app\\durvane.exe ok",
      "copy C:\\t.exe -> C:\\app\\durvane.exe fail",
      "setcwd C:\\app ok",
      "write w.txt ok",
      "read w.txt ok",
  };
  EXPECT_EQ(posix::OsEventLog(), expected);
  posix::ClearOsEventLog();
  EXPECT_TRUE(posix::OsEventLog().empty());
}

TEST_F(FileOpsTest, ResetRestoresPatchedEntries) {
  Files().fileExists = [](const std::string&) { return true; };
  EXPECT_TRUE(Files().fileExists("C:\\nothing"));
  posix::ResetPosixBackend();
  posix::SetDriveRoot('C', root_.Path());
  EXPECT_FALSE(Files().fileExists("C:\\nothing"));
}

}  // namespace
