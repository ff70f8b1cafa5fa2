// The progress window's decoder on the POSIX backend: files in TEMP, the
// status text, the picture refreshed before each pass of the help group and
// messages processed after each written entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "package/temp_copies.h"
#include "package/unit2.h"
#include "platform/crypto.h"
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
    delete PackageStream;
    PackageStream = new TMemoryStream;
    PackageStream->Write(package.data(), package.size());
    ui().ClearEvents();
    copies.ReleaseAll();
    return Form2->UnpackPackage(copies);
  }

  size_t CountEvents(const std::string& event) {
    return static_cast<size_t>(std::count(ui().Events().begin(), ui().Events().end(), event));
  }

  PosixTempFolder root;
  TempCopies copies{"C:\\Temp"};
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
  EXPECT_NE(PackageStream, nullptr);  // kept for the update's record
}

// The names of a list come from its decoded bytes: TEMP is never read back,
// so nothing another program does to a list file there can rename entries.
TEST_F(UnpackTest, ListNamesComeFromTheDecodedBytes) {
  static int reads;
  reads = 0;
  Files().readWholeFile = [](const std::string&, std::string*) {
    ++reads;
    return false;
  };
  const std::string package = Entry("a.htm") + Entry("new") + Entry("s.dat") + Entry("S") +
                              Entry("*****") + Entry("exe");
  ASSERT_TRUE(Unpack(package));
  EXPECT_EQ(HelpFiles.Names(), (std::vector<AnsiString>{"help.txt", "a.htm"}));
  EXPECT_EQ(SampleFiles.Names(), (std::vector<AnsiString>{"samples.txt", "s.dat"}));
  EXPECT_EQ(reads, 0);
}

// What the installation can check the temporary copies against: one copy per
// name, list files included, held open with its size and the digest of the
// bytes written; a name listed twice keeps what its last entry wrote, in the
// same held file. Released, a copy is gone from TEMP.
TEST_F(UnpackTest, HoldsEveryCopyWithItsSizeAndDigest) {
  const std::string big = std::string(3 << 20, 'B') + "tail";  // written in several pieces
  const std::string package = Entry("a.htm,a.htm,big.bin") + Entry("first") + Entry("second") +
                              Entry(big) + Entry("*****") + Entry("*****") + Entry("exe");
  ASSERT_TRUE(Unpack(package));
  auto digestOf = [](const std::string& bytes) {
    TDigest digest(StrongestDigest());
    digest.Add(bytes.data(), bytes.size());
    std::vector<uint8_t> out;
    EXPECT_TRUE(digest.Finish(&out));
    return out;
  };
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"help.txt", "a.htm,a.htm,big.bin"}, {"a.htm", "second"}, {"big.bin", big},
      {"samples.txt", "*****"},           {"images.txt", "*****"}, {"durvane.exe", "exe"}};
  std::vector<AnsiString> names;
  for (const auto& [name, _] : expected) names.push_back(name);
  EXPECT_EQ(copies.Names(), names);
  for (const auto& [name, content] : expected) {
    SCOPED_TRACE(name);
    const TempCopies::Copy* copy = copies.Find(name);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size, content.size());
    EXPECT_EQ(copy->digest, digestOf(content));
    std::string back;
    ASSERT_TRUE(Files().readFromFile(copy->file, 0, content.size() + 1, &back));
    EXPECT_EQ(back, content);  // read back through the held file
    EXPECT_EQ(PosixTempFolder::ReadHostFile(root / ("Temp/" + name)), content);
  }
  copies.Release("a.htm");
  EXPECT_EQ(copies.Find("a.htm"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(root / "Temp/a.htm"));

  // A damaged package leaves no copy, held or on the disk.
  ASSERT_FALSE(Unpack(package.substr(0, package.size() - 1)));
  EXPECT_TRUE(copies.Names().empty());
  EXPECT_TRUE(std::filesystem::is_empty(root / "Temp"));
}

}  // namespace
