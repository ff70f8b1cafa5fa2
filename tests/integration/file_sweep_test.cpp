// A whole signed update whose Nth file call fails, for every N, from the
// program's start through the download into TEMP, the view of the package,
// its decoding, the record and the replaced files: once the updater has
// started again, the machine (installation, TEMP and registry) is entirely
// as before the update or entirely as after it. A view of the package that
// cannot be made (no room in the address space) is a package that cannot be
// read: the damaged-package message, nothing changed.
#include <gtest/gtest.h>

#include "integration/swept_update.h"
#include "texts.h"

namespace qmtest {
namespace {

using FileSweep = SweptUpdate;

TEST_P(FileSweep, EveryFailedCallEndsOldOrNew) {
  long viewsFailed = 0;
  const auto outcomes = SweepEveryCall(kFileOps, "file calls", 50, [&](const SweptRun& run, const SweptRun& next,
                                                                         const std::string& where) -> std::string {
    if (run.faulted == "files.mapFile") {
      ++viewsFailed;
      EXPECT_EQ(run.boxes, std::vector<std::string>{BoxOf(kCaptionWarning, kPackageDamaged)}) << where;
      EXPECT_TRUE(run.machine == Before()) << where << "\n" << Differences(run.machine, Before());
    }
    if (next.machine == Before()) return run.machine == Before() ? "as before" : "as before after the next start";
    if (next.machine == After()) return run.machine == After() ? "as after" : "as after once the next start finished it";
    ADD_FAILURE() << where << " failed, and the update ended in " << (run.boxes.empty() ? "no message" : run.boxes[0])
                  << "; at the next start: " << (next.boxes.empty() ? "no message" : next.boxes[0])
                  << DifferencesFromBoth(next.machine);
    return "neither";
  });
  EXPECT_FALSE(outcomes.count("neither"));
  EXPECT_TRUE(outcomes.count("as before"));
  EXPECT_TRUE(outcomes.count("as after"));
  EXPECT_EQ(viewsFailed, 1) << "the download's package is mapped once";
}

INSTANTIATE_TEST_SUITE_P(Systems, FileSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Later"; });

}  // namespace
}  // namespace qmtest
