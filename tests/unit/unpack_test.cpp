// The progress window's decoder on the fake Windows machine: files in TEMP,
// the status text, the picture refreshed before each pass of the help group
// and messages processed after each written entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "package/temp_copies.h"
#include "package/unpack_package.h"
#include "shell/window_states.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "support/held_packages.h"
#include "support/host_files.h"
#include "support/machine_test.h"
#include "texts.h"
#include "support/packages.h"

namespace {

class UnpackTest : public qmtest::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    LoadRegFixture("installed.reg");
    ASSERT_TRUE(StartEngine());
    ASSERT_TRUE(Ctx().startup.LegacyOs);
  }

  bool Unpack(const std::string& package) {
    Ctx().Package = qmtest::HeldPackageOf(package);
    frontEnd().ClearCalls();
    copies.ReleaseAll();
    StepsShownOn steps(frontEnd(), Ctx().startup);
    return UnpackPackage(Ctx(), steps, copies);
  }

  TempCopies copies{"C:\\Temp"};
};

TEST_F(UnpackTest, WritesEntriesRefreshesThePictureAndProcessesMessages) {
  // help: help.txt, a.htm, b.htm, an empty slot; samples and images name nothing.
  const std::string package = qmtest::BuildPackage({{"help.txt", "a.htm,b.htm,"},
                                                    {"a.htm", "A"},
                                                    {"b.htm", "BB"},
                                                    {"", ""},
                                                    {"samples.txt", "*****"},
                                                    {"images.txt", "*****"},
                                                    {"durvane.exe", "exe"}}) +
                              "ignored tail";
  ASSERT_TRUE(Unpack(package));
  EXPECT_EQ(Read("Temp/a.htm"), "A");
  EXPECT_EQ(Read("Temp/b.htm"), "BB");
  EXPECT_EQ(Read("Temp/durvane.exe"), "exe");
  EXPECT_EQ(Ctx().groups.HelpFiles.Names(), (std::vector<AnsiString>{"help.txt", "a.htm", "b.htm", ""}));
  EXPECT_EQ(frontEnd().Status(), kPleaseWait);
  EXPECT_EQ(frontEnd().CountOf("picture"), 4u);  // every help pass, empty slot too
  EXPECT_EQ(frontEnd().CountOf("messages"), 6u);  // after each written entry, not the empty slot
  EXPECT_NE(Ctx().Package.get(), nullptr);  // kept for the update's record
}

// The names of a list come from its decoded bytes: TEMP is never read back,
// so nothing another program does to a list file there can rename entries.
TEST_F(UnpackTest, ListNamesComeFromTheDecodedBytes) {
  static int reads;
  static auto* realOpen = Files().openPlainFile;
  reads = 0;
  realOpen = Files().openPlainFile;
  // The package's own file (on P:) is opened as the download opens it; no
  // file in TEMP is.
  Files().openPlainFile = [](const std::string& path, uint64_t maxBytes, uint64_t* size) -> HeldFile* {
    if (path.rfind("P:\\", 0) == 0) return realOpen(path, maxBytes, size);
    ++reads;
    return nullptr;
  };
  const std::string package = qmtest::BuildPackage({{"help.txt", "a.htm"},
                                                    {"a.htm", "new"},
                                                    {"samples.txt", "s.dat"},
                                                    {"s.dat", "S"},
                                                    {"images.txt", "*****"},
                                                    {"durvane.exe", "exe"}});
  ASSERT_TRUE(Unpack(package));
  EXPECT_EQ(Ctx().groups.HelpFiles.Names(), (std::vector<AnsiString>{"help.txt", "a.htm"}));
  EXPECT_EQ(Ctx().groups.SampleFiles.Names(), (std::vector<AnsiString>{"samples.txt", "s.dat"}));
  EXPECT_EQ(reads, 0);
}

// What the installation can check the temporary copies against: one copy per
// name, list files included, held open with its size and the digest of the
// bytes written; a name listed twice keeps what its last entry wrote, in the
// same held file. Released, a copy is gone from TEMP.
TEST_F(UnpackTest, HoldsEveryCopyWithItsSizeAndDigest) {
  const std::string big = std::string(3 << 20, 'B') + "tail";  // written in several pieces
  const std::string package = qmtest::BuildPackage({{"help.txt", "a.htm,a.htm,big.bin"},
                                                    {"a.htm", "first"},
                                                    {"a.htm", "second"},
                                                    {"big.bin", big},
                                                    {"samples.txt", "*****"},
                                                    {"images.txt", "*****"},
                                                    {"durvane.exe", "exe"}});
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
  // One copy in TEMP for each name, a name written twice included.
  std::vector<std::string> names;
  for (const auto& [name, _] : expected) names.push_back(name);
  std::vector<std::string> inTemp = TempFolderContents();
  std::sort(names.begin(), names.end());
  std::sort(inTemp.begin(), inTemp.end());
  EXPECT_EQ(inTemp, names);
  for (const auto& [name, content] : expected) {
    SCOPED_TRACE(name);
    const TempCopies::Copy* copy = copies.Find(name);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size, content.size());
    EXPECT_EQ(copy->digest, digestOf(content));
    std::string back;
    ASSERT_TRUE(Files().readFromFile(copy->file, 0, content.size() + 1, &back));
    EXPECT_EQ(back, content);  // read back through the held file
    EXPECT_EQ(Read("Temp/" + name), content);
  }
  copies.Release("a.htm");
  EXPECT_EQ(copies.Find("a.htm"), nullptr);
  EXPECT_FALSE(Exists("Temp/a.htm"));

  // A damaged package leaves no copy, held or on the disk.
  ASSERT_FALSE(Unpack(package.substr(0, package.size() - 1)));
  for (const auto& [name, _] : expected) EXPECT_EQ(copies.Find(name), nullptr) << name;
  EXPECT_TRUE(TempFolderContents().empty());
}

}  // namespace
