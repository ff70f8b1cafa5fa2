// The shared text helpers: integer conversion, search, substring, block text,
// rounding and floating-point division errors.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bytes.h"
#include "texts.h"

namespace {

struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
};

class StrToIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTable, ConvertsOrRefuses) {
  const IntCase& c = GetParam();
  if (c.ok) {
    EXPECT_EQ(StrToInt(c.text), c.value) << "'" << c.text << "'";
  } else {
    try {
      StrToInt(c.text);
      FAIL() << "accepted '" << c.text << "'";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message, FormatMessage1(kNotAnInteger, c.text));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StrToIntTable,
    ::testing::Values(
        IntCase{"0", true, 0}, IntCase{"8080", true, 8080}, IntCase{"   42", true, 42},
        IntCase{" 5", true, 5}, IntCase{"+7", true, 7}, IntCase{"-1", true, -1},
        IntCase{"007", true, 7}, IntCase{"2147483647", true, 2147483647},
        IntCase{"-2147483648", true, INT32_MIN}, IntCase{"$10", true, 16}, IntCase{"x1F", true, 31},
        IntCase{"X1f", true, 31}, IntCase{"0x10", true, 16}, IntCase{"0XfF", true, 255},
        IntCase{"$FFFFFFFF", true, -1}, IntCase{"0x80000000", true, INT32_MIN},
        // refused forms
        IntCase{"", false, 0}, IntCase{"   ", false, 0}, IntCase{"5 ", false, 0},
        IntCase{"5\r", false, 0}, IntCase{"\t5", false, 0}, IntCase{"2147483648", false, 0},
        IntCase{"-2147483649", false, 0}, IntCase{"$100000000", false, 0}, IntCase{"+", false, 0},
        IntCase{"-", false, 0}, IntCase{"$", false, 0}, IntCase{"0x", false, 0},
        IntCase{"-$10", false, 0}, IntCase{"+0x10", false, 0}, IntCase{"12a", false, 0},
        IntCase{"1 2", false, 0}, IntCase{"http", false, 0}, IntCase{"$G", false, 0}));

TEST(Pos, FindsLeftmostByteExactOccurrence) {
  EXPECT_EQ(Pos("ret=", "xxret=1ret=2"), 3);
  EXPECT_EQ(Pos("a", "a"), 1);
  EXPECT_EQ(Pos("RET=", "ret="), 0);  // case-sensitive
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("a", ""), 0);
  EXPECT_EQ(Pos("abcd", "abc"), 0);
}

TEST(Copy, FollowsTheBoundsRules) {
  const AnsiString s = "abcdef";
  EXPECT_EQ(Copy(s, 2, 3), "bcd");
  EXPECT_EQ(Copy(s, 0, 2), "ab");    // start below 1 counts as 1, length kept
  EXPECT_EQ(Copy(s, -5, 3), "abc");
  EXPECT_EQ(Copy(s, 7, 1), "");      // beyond the end
  EXPECT_EQ(Copy(s, 6, 1), "f");
  EXPECT_EQ(Copy(s, 3, -1), "");     // negative length
  EXPECT_EQ(Copy(s, 4, 100), "def");  // cut at the end
  EXPECT_EQ(Copy("", 1, 1), "");
}

TEST(BlockText, EndsAtFirstZeroOrTakesAll) {
  char buffer[6] = {'a', 'b', 0, 'c', 0, 0};
  EXPECT_EQ(BlockText(buffer, sizeof buffer), "ab");
  char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(BlockText(full, sizeof full), "xyz");
  char zeros[4] = {};
  EXPECT_EQ(BlockText(zeros, sizeof zeros), "");
}

TEST(RoundHalfEven, ExactHalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(2.5L), 2);
  EXPECT_EQ(RoundHalfEven(3.5L), 4);
  EXPECT_EQ(RoundHalfEven(12.5L), 12);
  EXPECT_EQ(RoundHalfEven(37.5L), 38);
  EXPECT_EQ(RoundHalfEven(-2.5L), -2);
  EXPECT_EQ(RoundHalfEven(2.5000001L), 3);
  EXPECT_EQ(RoundHalfEven(99.4L), 99);
}

TEST(CheckedDivide, RaisesOnZeroDivisor) {
  EXPECT_EQ(CheckedDivide(3, 8), 0.375L);
  EXPECT_THROW(CheckedDivide(1, 0), EZeroDivide);
  EXPECT_THROW(CheckedDivide(0, 0), EInvalidOp);
}

}  // namespace
