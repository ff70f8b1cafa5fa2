// The name tests of the package: which entries are group list files, and
// which names the updater and the makers' tool take, side by side.
#include "package/package_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "package/temp_copies.h"
#include "package/unpack_package.h"
#include "shell/window_states.h"
#include "support/held_packages.h"
#include "support/host_files.h"
#include "support/machine_test.h"
#include "unit/pack_tool_runner.h"
#include "support/packages.h"

namespace {

struct NameCase {
  std::string name;
  bool expected;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class GroupListNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(GroupListNames, ContainDotTxtCaseSensitively) {
  EXPECT_EQ(IsGroupListName(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, GroupListNames,
                         ::testing::Values(NameCase{"help.txt", true}, NameCase{"x.txt.old", true},
                                           NameCase{"a.txt.htm", true}, NameCase{".txt", true},
                                           NameCase{"X.TXT", false}, NameCase{"a.Txt", false},
                                           NameCase{"a.tx", false}, NameCase{"txt", false},
                                           NameCase{"", false}));

// One row per name: whether the updater's decoder takes a package that lists
// it, and whether the makers' tool builds a folder with a file of that name
// and lists and unpacks such a package. Where a name has no Linux form
// (bytes that are no code page 932 text, or a "/"), only the package side of
// the tool is tried. The two differ only where the tool must assume folders
// longer than this machine's: TEMP is C:\Temp (7 bytes), the installation
// folder C:\Program Files\Durvane (24); the tool assumes 96 bytes for each.
struct NameRow {
  const char* label;
  std::string name;      // code page 932 bytes
  const char* hostName;  // the Linux file name (UTF-8) for build; nullptr: none
  bool updater;          // the decoder writes it
  bool tool;             // build, list and unpack take it
};

void PrintTo(const NameRow& row, std::ostream* out) { *out << row.label; }

class NamesSideBySide : public qmtest::UpdateTest, public ::testing::WithParamInterface<NameRow> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    LoadRegFixture("installed.reg");
    ASSERT_TRUE(StartEngine());
  }

  qmtest::TempFolder tool_{"pack"};
};

TEST_P(NamesSideBySide, UpdaterAndToolAgree) {
  const NameRow& row = GetParam();
  const std::string package = qmtest::BuildPackage({{"help.txt", row.name},
                                                    {row.name, "content"},
                                                    {"samples.txt", "*****"},
                                                    {"images.txt", "*****"},
                                                    {"durvane.exe", "MZ"}});

  // The updater's decoder.
  Ctx().Package = qmtest::HeldPackageOf(package);
  TempCopies copies("C:\\Temp");
  StepsShownOn steps(frontEnd(), Ctx().startup);
  EXPECT_EQ(UnpackPackage(Ctx(), steps, copies), row.updater);
  const bool nothingLeft = std::filesystem::is_empty(drive_ / "Temp");
  EXPECT_EQ(nothingLeft, !row.updater) << "a refused package leaves nothing in TEMP";
  if (row.hostName && row.updater) {
    EXPECT_EQ(qmtest::ReadHostFile(drive_ / ("Temp/" + std::string(row.hostName))), "content");
  }

  // The tool, on the same package and on a folder holding such a file.
  const int toolStatus = row.tool ? 0 : 1;
  qmtest::WriteHostFile(tool_ / "pkg", package);
  const ToolRun list = RunPackTool("list " + (tool_ / "pkg") + " --legacy", tool_);
  EXPECT_EQ(list.status, toolStatus) << list.err;
  const ToolRun unpack = RunPackTool("unpack " + (tool_ / "pkg") + " --legacy -o " + (tool_ / "out"), tool_);
  EXPECT_EQ(unpack.status, toolStatus) << unpack.err;
  if (row.hostName) {
    std::filesystem::create_directories(tool_ / "tree/help");
    qmtest::WriteHostFile(tool_ / ("tree/help/" + std::string(row.hostName)), "content");
    qmtest::WriteHostFile(tool_ / "tree/durvane.exe", "MZ");
    const ToolRun build = RunPackTool("build --legacy " + (tool_ / "tree") + " -o " + (tool_ / "built"), tool_);
    EXPECT_EQ(build.status, toolStatus) << build.err;
  }
}

std::string Long(size_t bytes) { return std::string(bytes - 4, 'n') + ".htm"; }

const std::string kLong157 = Long(157), kLong158 = Long(158), kLong229 = Long(229), kLong230 = Long(230);

INSTANTIATE_TEST_SUITE_P(
    Table, NamesSideBySide,
    ::testing::Values(
        NameRow{"Plain", "a.htm", "a.htm", true, true},
        NameRow{"DotsInside", "..a.b", "..a.b", true, true},
        // Double-byte characters whose trail byte is 5C or 7C: "ソフト", "表示", "ポ".
        NameRow{"Trail5CSo", "\x83\x5C\x83\x74\x83\x67.htm", "ソフト.htm", true, true},
        NameRow{"Trail5CHyo", "\x95\x5C\x8E\xA6.gif", "表示.gif", true, true},
        NameRow{"Trail7CPo", "\x83\x7C.dvs", "ポ.dvs", true, true},
        NameRow{"FullWidthLetter", "\x82\x60.htm", "Ａ.htm", true, true},
        // A lead byte without its trail byte.
        NameRow{"LoneLeadByteAtTheEnd", "end\x83", nullptr, false, false},
        NameRow{"LeadByteBeforeABlank", "\x83 x.htm", nullptr, false, false},
        // Device names.
        NameRow{"Con", "CON", "CON", false, false},
        NameRow{"ConWithExtension", "con.htm", "con.htm", false, false},
        NameRow{"ConBlankExtension", "Con .htm", "Con .htm", false, false},
        NameRow{"Prn", "prn.gif", "prn.gif", false, false},
        NameRow{"Aux", "AUX", "AUX", false, false},
        NameRow{"NulTwoExtensions", "nul.tar.gz", "nul.tar.gz", false, false},
        NameRow{"Com0", "COM0", "COM0", false, false},
        NameRow{"Com1", "com1.htm", "com1.htm", false, false},
        NameRow{"Com9", "COM9.dvs", "COM9.dvs", false, false},
        NameRow{"Lpt0", "LPT0", "LPT0", false, false},
        NameRow{"Lpt1", "Lpt1.gif", "Lpt1.gif", false, false},
        NameRow{"Lpt9", "lpt9", "lpt9", false, false},
        NameRow{"ConIn", "CONIN$", "CONIN$", false, false},
        NameRow{"Com10IsAFile", "COM10", "COM10", true, true},
        NameRow{"ConsoleIsAFile", "console.htm", "console.htm", true, true},
        NameRow{"LptIsAFile", "LPT", "LPT", true, true},
        // Trailing dots and blanks, which Windows drops.
        NameRow{"TrailingDot", "a.", "a.", false, false},
        NameRow{"TrailingDotAfterExtension", "a.htm.", "a.htm.", false, false},
        NameRow{"TrailingBlank", "a.htm ", "a.htm ", false, false},
        NameRow{"Dot", ".", nullptr, false, false},
        NameRow{"DotDot", "..", nullptr, false, false},
        // Control characters and the characters Windows reserves.
        NameRow{"Tab", "a\tb.htm", "a\tb.htm", false, false},
        NameRow{"ControlA", "a\x01.htm", "a\x01.htm", false, false},
        NameRow{"Delete", "a\x7F.htm", "a\x7F.htm", false, false},
        NameRow{"Star", "a*.htm", "a*.htm", false, false},
        NameRow{"Question", "a?.htm", "a?.htm", false, false},
        NameRow{"Less", "a<b.htm", "a<b.htm", false, false},
        NameRow{"Greater", "a>b.htm", "a>b.htm", false, false},
        NameRow{"Quote", "a\"b.htm", "a\"b.htm", false, false},
        NameRow{"Bar", "a|b.htm", "a|b.htm", false, false},
        // Folders, drives and streams.
        NameRow{"Backslash", "..\\durvane.exe", "..\\durvane.exe", false, false},
        NameRow{"Slash", "sub/a.htm", nullptr, false, false},
        NameRow{"Drive", "C:a.htm", "C:a.htm", false, false},
        NameRow{"BrokenCharacterBeforeASlash", "\x81/x", nullptr, false, false},
        // Lengths: C:\Program Files\Durvane\help\ + name within 259 bytes here,
        // 96 bytes + \help\ + name for the tool.
        NameRow{"Name157", kLong157, kLong157.c_str(), true, true},
        NameRow{"Name158", kLong158, kLong158.c_str(), true, false},
        NameRow{"Name229", kLong229, kLong229.c_str(), true, false},
        NameRow{"Name230", kLong230, kLong230.c_str(), false, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
