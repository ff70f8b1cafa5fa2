// Group list files: the text up to the first zero byte, "*****", and the
// comma rules that end the list at an empty item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/group_list_text.h"

namespace {

struct ListCase {
  std::string text;
  std::vector<std::string> names;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << "'" << c.text << "'"; }

class GroupListTexts : public ::testing::TestWithParam<ListCase> {};

TEST_P(GroupListTexts, SplitAsDefined) {
  const ListCase& c = GetParam();
  EXPECT_EQ(SplitGroupListText(c.text), c.names) << "'" << c.text << "'";
}

using Names = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(Table, GroupListTexts,
                         ::testing::Values(ListCase{"a,b", Names{"a", "b"}},
                                           ListCase{"a, b", Names{"a", " b"}},
                                           ListCase{"a,b,", Names{"a", "b", ""}},
                                           ListCase{"a,,b,c", Names{"a", "b,c"}},
                                           ListCase{",a", Names{"a"}}, ListCase{",", Names{""}},
                                           ListCase{",,", Names{","}}, ListCase{"a", Names{"a"}},
                                           ListCase{"*****", Names{}}, ListCase{"", Names{}},
                                           ListCase{"*****\r\n", Names{"*****\r\n"}},
                                           ListCase{"a,*****", Names{"a", "*****"}},
                                           ListCase{"a\tb ,c\r\n", Names{"a\tb ", "c\r\n"}},
                                           ListCase{std::string("a,b\0c,d", 7), Names{"a", "b"}},
                                           ListCase{std::string("*****\0,x", 8), Names{}},
                                           ListCase{std::string("\0a,b", 4), Names{}}));

TEST(GroupListText, StopsWhereTheCallerSays) {
  std::vector<std::string> seen;
  const size_t passed = ForEachGroupListName("a,b,c,d", [&](std::string_view name) {
    seen.emplace_back(name);
    return seen.size() < 2;
  });
  EXPECT_EQ(passed, 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
