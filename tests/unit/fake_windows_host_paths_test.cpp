#include <gtest/gtest.h>

#include "fake_windows/host_paths.h"
#include "support/machine_reset.h"

namespace {

// Code page 932 bytes of the names used below.
const std::string kSoftware = "\x83\x5C\x83\x74\x83\x67";  // "ソフト", the first trail byte is 0x5C
const std::string kTable = "\x95\x5C";                     // "表", trail byte 0x5C

class HostPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetMachine();
    fake_windows::SetDriveRoot('C', "/host/c/");
    fake_windows::SetDriveRoot('e', "/host/e");
    fake_windows::SetEmulatedCurrentDir("C:\\work\\sub");
  }
  void TearDown() override { qmtest::ResetMachine(); }
};

struct MappingCase {
  std::string windows;
  std::string host;  // UTF-8
};

TEST_F(HostPathsTest, MapsWindowsPathsToHostPaths) {
  const MappingCase cases[] = {
      {"C:\\Program Files\\" + kSoftware + "\\durvane.exe", "/host/c/Program Files/ソフト/durvane.exe"},
      {"c:\\x", "/host/c/x"},
      {"C:/a/b", "/host/c/a/b"},
      {"E:\\data", "/host/e/data"},
      {"C:\\", "/host/c"},
      {"file.txt", "/host/c/work/sub/file.txt"},
      {"..\\other\\f", "/host/c/work/other/f"},
      {"\\rooted.txt", "/host/c/rooted.txt"},
      {"C:drive-relative", "/host/c/work/sub/drive-relative"},
      {"E:drive-relative", "/host/e/drive-relative"},
      {"C:\\..\\..\\escape", "/host/c/escape"},
      {"C:\\a\\.\\b\\..\\c", "/host/c/a/c"},
      {"C:\\a\\\\b", "/host/c/a/b"},
      {"C:\\" + kTable + "\\x", "/host/c/表/x"},
      {"C:\\" + kTable, "/host/c/表"},  // ends in byte 0x5C, yet no trailing separator
      {"C:\\x\\" + kTable + "\\", "/host/c/x/表/"},
      {"C:\\dir\\", "/host/c/dir/"},              // a real trailing separator
      {"C:\\\xB1\xB2", "/host/c/ｱｲ"},            // half-width katakana, single bytes
  };
  for (const MappingCase& c : cases) {
    std::string host;
    EXPECT_TRUE(fake_windows::MapToHostPath(c.windows, &host)) << c.windows;
    EXPECT_EQ(host, c.host) << c.windows;
  }
}

TEST_F(HostPathsTest, RefusesPathsWithoutAHostCounterpart) {
  const std::string cases[] = {
      "",
      "D:\\no-folder-for-this-drive",
      "\\\\server\\share\\file",
      "C:\\what?.txt",
      "C:\\a:stream",
      "C:\\star*",
      "C:\\pipe|name",
      std::string("C:\\control\x01"),
      "C:\\\x85\x40",   // an unassigned double-byte code
      "C:\\cut\x83",    // a lead byte without its trail byte
  };
  for (const std::string& path : cases) {
    std::string host = "untouched";
    EXPECT_FALSE(fake_windows::MapToHostPath(path, &host)) << path;
    EXPECT_EQ(host, "untouched") << path;
  }
}

TEST_F(HostPathsTest, TrailBytesAreNeverTakenForRefusedCharacters) {
  // 0x7C as a trail byte is part of a character, not the refused "|".
  std::string host;
  ASSERT_TRUE(fake_windows::MapToHostPath("C:\\\x83\x7C", &host));  // "ポ"
  EXPECT_EQ(host, "/host/c/ポ");
}

TEST_F(HostPathsTest, ResolvesToAFullNormalisedWindowsPath) {
  fake_windows::WindowsPath resolved;
  ASSERT_TRUE(fake_windows::ResolveWindowsPath("..\\" + kSoftware + "\\.\\x\\", &resolved));
  EXPECT_EQ(resolved.Text(), "C:\\work\\" + kSoftware + "\\x\\");
  ASSERT_TRUE(fake_windows::ResolveWindowsPath("e:\\", &resolved));
  EXPECT_EQ(resolved.Text(), "E:\\");
}

TEST_F(HostPathsTest, ConvertsBetweenCodePage932AndUtf8) {
  std::string utf8, back;
  ASSERT_TRUE(fake_windows::Cp932ToUtf8(kSoftware + kTable, &utf8));
  EXPECT_EQ(utf8, "ソフト表");
  ASSERT_TRUE(fake_windows::Utf8ToCp932(utf8, &back));
  EXPECT_EQ(back, kSoftware + kTable);
  EXPECT_FALSE(fake_windows::Utf8ToCp932("\xF0\x9F\x98\x80", &back));  // no such character in the code page
}

}  // namespace
