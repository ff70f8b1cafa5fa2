// A whole signed update whose Nth socket call fails, for every N: the
// first attempt of the version check is tried once more directly, so a
// failure there can still end in the update installed; any other failure
// ends in the network error (the program ends) or the server fault (the
// window stays, as for a reply cut short), or, where the download's
// connection cannot be made, in the error box of the socket's error. In
// each the machine is exactly as before, and stays so at the next start,
// but for the package's first bytes where the download broke off: they are
// kept in TEMP, with nothing else, for the next attempt to resume.
#include <gtest/gtest.h>

#include "integration/swept_update.h"
#include "support/packages.h"
#include "texts.h"

namespace qmtest {
namespace {

using SocketSweep = SweptUpdate;

// The machine without the folder a broken-off download keeps its bytes in;
// the folder's package, or empty where there is none.
Machine WithoutKeptDownload(Machine machine, std::string* kept) {
  kept->clear();
  for (auto item = machine.files.begin(); item != machine.files.end();) {
    if (item->first.rfind("Temp/quillmoor-partial-", 0) != 0) {
      ++item;
      continue;
    }
    if (item->first.size() > 8 && item->first.compare(item->first.size() - 8, 8, "/package") == 0) *kept = item->second;
    item = machine.files.erase(item);
  }
  return machine;
}

TEST_P(SocketSweep, EveryFailedCallEndsInTheUpdateOrAMessageWithNothingChanged) {
  const auto outcomes = SweepEveryCall(kSocketOps, "socket calls", 10, [&](const SweptRun& run, const SweptRun& next,
                                                                          const std::string& where) -> std::string {
    EXPECT_TRUE(next.boxes.empty()) << where << ": the next start showed " << next.boxes[0];
    if (run.boxes.empty() && run.machine == After()) return "installed after the retry";
    const bool unchanged = run.machine == Before() && next.machine == Before();
    if (run.boxes == std::vector<std::string>{BoxOf(kCaptionNotice, kNetworkError)} && run.ended && unchanged)
      return "the network error";
    std::string kept, keptAtNextStart;
    const std::string package = Legacy() ? LegacyPackage().bytes() : LaterPackage().bytes();
    if (run.boxes == std::vector<std::string>{BoxOf(kCaptionNotice, kNetworkError)} && run.ended &&
        WithoutKeptDownload(run.machine, &kept) == Before() &&
        WithoutKeptDownload(next.machine, &keptAtNextStart) == Before() && !kept.empty() && kept == keptAtNextStart &&
        package.compare(0, kept.size(), kept) == 0)
      return "the network error, the bytes that arrived kept";
    if (run.boxes == std::vector<std::string>{BoxOf(kCaptionWarning, kServerFault)} && !run.ended && unchanged)
      return "the server fault";
    if (run.boxes.size() == 1 && run.boxes[0].rfind("error|Socket error: ", 0) == 0 && !run.ended && unchanged)
      return "the socket's error box";
    ADD_FAILURE() << where << " failed, and the update ended in " << (run.boxes.empty() ? "no message" : run.boxes[0])
                  << (run.ended ? ", the program ended" : "") << DifferencesFromBoth(run.machine);
    return "something else";
  });
  EXPECT_FALSE(outcomes.count("something else"));
  EXPECT_TRUE(outcomes.count("installed after the retry")) << "no failure of the first attempt was retried";
  EXPECT_TRUE(outcomes.count("the network error"));
  EXPECT_TRUE(outcomes.count("the server fault"));
  EXPECT_TRUE(outcomes.count("the socket's error box"));
}

INSTANTIATE_TEST_SUITE_P(Systems, SocketSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Later"; });

}  // namespace
}  // namespace qmtest
