// The name tests of the package: which entries are group list files, and
// which listed names stay inside the folder they are joined to.
#include "package/package_names.h"

#include <gtest/gtest.h>

#include <string>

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

class PlainNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainNames, StayInsideTheirFolder) {
  EXPECT_EQ(IsPlainPackageName(GetParam().name), GetParam().expected) << GetParam().name;
}

// "ソフト.htm" in code page 932: the 0x5C of "ソ" (83 5C) is no separator.
const std::string kSoftHtm = "\x83\x5C\x83\x74\x83\x67.htm";

INSTANTIATE_TEST_SUITE_P(
    Table, PlainNames,
    ::testing::Values(NameCase{"a.htm", true}, NameCase{"", true}, NameCase{kSoftHtm, true},
                      NameCase{"a.", true}, NameCase{"..a", true}, NameCase{"a..b", true},
                      NameCase{"\x81\x5C", true}, NameCase{"end\x83", true},
                      NameCase{"..\\evil.exe", false}, NameCase{"sub\\a.htm", false},
                      NameCase{"sub/a.htm", false}, NameCase{"/abs", false},
                      NameCase{"C:a.htm", false}, NameCase{"a.htm:stream", false},
                      NameCase{".", false}, NameCase{"..", false}, NameCase{"...", false},
                      NameCase{". ", false}, NameCase{".. ", false}, NameCase{" ", false},
                      NameCase{"\\", false}, NameCase{"a\\", false}, NameCase{"\x83\x5C\\x", false},
                      NameCase{"\x81/", false}, NameCase{"\x81:", false}));

}  // namespace
