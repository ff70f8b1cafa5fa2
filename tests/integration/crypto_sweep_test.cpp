// A whole signed update whose Nth call of the system's cryptography fails,
// for every N: no failure ever lets a package be installed unchecked. A
// statement that cannot be checked is a server at fault (nothing is
// downloaded), a package whose digest cannot be made is a damaged package
// (nothing changes), so is a file the update would replace whose digest
// cannot be made for the keep list, and a copy that cannot be checked as it
// is installed is an update that failed, which the next start finishes from
// the kept package.
#include <gtest/gtest.h>

#include "integration/swept_update.h"
#include "texts.h"

namespace qmtest {
namespace {

using CryptoSweep = SweptUpdate;

TEST_P(CryptoSweep, NoFailedCallLetsAnUncheckedPackageIn) {
  const auto outcomes = SweepEveryCall(kCryptoOps, "cryptography calls", 5, [&](const SweptRun& run, const SweptRun& next,
                                                                                const std::string& where) -> std::string {
    const bool unchanged = run.machine == Before() && next.machine == Before();
    if (run.boxes == std::vector<std::string>{BoxOf(kCaptionWarning, kServerFault)} && !run.ended && unchanged)
      return "the server fault";
    if (run.boxes == std::vector<std::string>{BoxOf(kCaptionWarning, kPackageDamaged)} && run.ended && unchanged)
      return "the damaged package";
    // A digest of a file the update would replace that cannot be made: the
    // file could not be put back, so nothing is changed.
    const std::string notKept = BoxOf(kCaptionWarning, FormatMessage1(kFileNotKept, ""));
    if (run.boxes.size() == 1 && run.boxes[0].compare(0, notKept.size(), notKept) == 0 && run.ended && unchanged)
      return "a file to replace not kept";
    if (run.boxes == std::vector<std::string>{BoxOf(kCaptionWarning, kUpdateFailed)} && run.ended &&
        next.boxes.empty() && next.machine == After())
      return "the update failed, finished at the next start";
    ADD_FAILURE() << where << " failed, and the update ended in " << (run.boxes.empty() ? "no message" : run.boxes[0])
                  << (run.ended ? ", the program ended" : "")
                  << "; at the next start: " << (next.boxes.empty() ? "no message" : next.boxes[0])
                  << DifferencesFromBoth(next.machine);
    return "something else";
  });
  EXPECT_FALSE(outcomes.count("something else"));
  EXPECT_TRUE(outcomes.count("the server fault"));
  EXPECT_TRUE(outcomes.count("the damaged package"));
}

INSTANTIATE_TEST_SUITE_P(Systems, CryptoSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Later"; });

}  // namespace
}  // namespace qmtest
