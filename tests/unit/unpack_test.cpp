// The progress window's decoder on the POSIX backend: files in TEMP, the
// status text, the picture refreshed before each pass of the help group and
// messages processed after each written entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "package/unit2.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/system_ops.h"
#include "shell/run_state.h"
#include "shell/unit1.h"
#include "texts.h"
#include "unit/package_test_support.h"
#include "unit/posix_temp_folder.h"
#include "unit/updater_fixture.h"

namespace {

using package_test::Entry;
using package_test::SizeField;

class UnpackTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    posix::SetDriveRoot('C', root.Path());
    std::filesystem::create_directories(root / "Temp");
    posix::SetEnvOverride("TEMP", "C:\\Temp");
    LoadRegFixture("installed.reg");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(LegacyOs);
  }

  bool Unpack(const std::string& package) {
    PackageStream = new TMemoryStream;
    PackageStream->Write(package.data(), package.size());
    ui().ClearEvents();
    return Form2->UnpackPackage();
  }

  size_t CountEvents(const std::string& event) {
    return static_cast<size_t>(std::count(ui().Events().begin(), ui().Events().end(), event));
  }

  PosixTempFolder root;
};

TEST_F(UnpackTest, WritesEntriesRefreshesThePictureAndProcessesMessages) {
  // help: help.txt, a.htm, b.htm, an empty slot; samples and images name nothing.
  const std::string package = Entry("a.htm,b.htm,") + Entry("A") + Entry("BB") + SizeField(0) +
                              Entry("*****") + Entry("*****") + Entry("exe") + "ignored tail";
  ASSERT_TRUE(Unpack(package));
  EXPECT_EQ(PosixTempFolder::ReadHostFile(root / "Temp/a.htm"), "A");
  EXPECT_EQ(PosixTempFolder::ReadHostFile(root / "Temp/b.htm"), "BB");
  EXPECT_EQ(PosixTempFolder::ReadHostFile(root / "Temp/durvane.exe"), "exe");
  EXPECT_EQ(HelpFiles.Names(), (std::vector<AnsiString>{"help.txt", "a.htm", "b.htm", ""}));
  EXPECT_EQ(Form1->Label1->Caption(), kPleaseWait);
  EXPECT_EQ(CountEvents("control repaint Form1.Image1"), 4u);  // every help pass, empty slot too
  EXPECT_EQ(CountEvents("process messages"), 6u);  // after each written entry, not the empty slot
  EXPECT_EQ(PackageStream, nullptr);
}

TEST_F(UnpackTest, UnwritableEntryIsConsumedAndUnreadableListNamesNothing) {
  // a.htm is read-only in TEMP: its bytes are dropped and the old file stays;
  // samples.txt cannot be read back, so the samples group ends with it.
  PosixTempFolder::WriteHostFile(root / "Temp/a.htm", "old");
  chmod((root / "Temp/a.htm").c_str(), 0444);
  static auto* realRead = Files().readWholeFile;
  Files().readWholeFile = [](const std::string& path, std::string* data) {
    return path.find("samples.txt") == std::string::npos && realRead(path, data);
  };
  const std::string package = Entry("a.htm") + Entry("new") + Entry("s.dat") + Entry("*****") +
                              Entry("exe");
  ASSERT_TRUE(Unpack(package));
  EXPECT_EQ(PosixTempFolder::ReadHostFile(root / "Temp/a.htm"), "old");
  EXPECT_EQ(SampleFiles.Names(), std::vector<AnsiString>{"samples.txt"});
  EXPECT_EQ(PosixTempFolder::ReadHostFile(root / "Temp/durvane.exe"), "exe");
}

}  // namespace
