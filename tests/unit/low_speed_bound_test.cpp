// The download body's low-speed bound on a clock of the test's own: what
// each window asks for, when a window ends, and that a window that got its
// due starts a new one where it got it.
#include "client/low_speed_bound.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct BoundCase {
  const char* label;
  uint32_t windowMs;
  std::vector<std::pair<uint64_t, uint64_t>> arrivals;  // (ms, bytes), in order
  uint64_t judgedAtMs;
  bool exceeded;
  uint32_t msLeft;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.label; }

class LowSpeed : public ::testing::TestWithParam<BoundCase> {};

TEST_P(LowSpeed, Judges) {
  const BoundCase& c = GetParam();
  LowSpeedBound bound(c.windowMs, 1000);  // the window starts at 1000 ms
  for (const auto& [ms, bytes] : c.arrivals) bound.Arrived(bytes, ms);
  EXPECT_EQ(bound.Exceeded(c.judgedAtMs), c.exceeded);
  EXPECT_EQ(bound.MsLeft(c.judgedAtMs), c.msLeft);
}

// The shipped window of 60 s asks for 61440 bytes (1 KiB a second); one of
// 1500 ms for 1536.
INSTANTIATE_TEST_SUITE_P(
    Table, LowSpeed,
    ::testing::Values(
        BoundCase{"NothingWithinTheWindow", 60000, {}, 61000, true, 0},
        BoundCase{"NothingYetWithTimeLeft", 60000, {}, 60999, false, 1},
        BoundCase{"OneByteShortOfTheWindowsDue", 60000, {{2000, 30000}, {50000, 31439}}, 61000, true, 0},
        BoundCase{"TheWindowsDueStartsANewWindowThere", 60000, {{2000, 30000}, {50000, 31440}}, 61000, false, 49000},
        BoundCase{"ABurstStartsTheNewWindowAtItsArrival", 60000, {{59000, 4000000}}, 118999, false, 1},
        BoundCase{"ATrickleAfterTheBurstIsEndedAWindowLater", 60000, {{59000, 4000000}, {90000, 100}, {110000, 100}},
                  119000, true, 0},
        BoundCase{"AShortWindowAsksForItsShare", 1500, {{2000, 1535}}, 2500, true, 0},
        BoundCase{"AShortWindowGotItsShare", 1500, {{2000, 1536}}, 2500, false, 1000},
        BoundCase{"AModemWithAStallOf29SecondsPasses", 60000,
                  {{30000, 0}, {40000, 30000}, {50000, 30000}, {60000, 30000}}, 61000, false, 59000}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
