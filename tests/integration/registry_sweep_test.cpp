// A whole signed update whose Nth registry call fails, for every N, from the
// program's first registry read on: start-up, the version check (the serial
// of the last update) and the settings written after the update. Whatever
// fails, the program shows only its specified messages (a failed read is
// what it reads for a value that is missing or of another type, a failed
// write names the value), never crashes, and once it has started again the
// machine is exactly as before the update or exactly as after it. A run
// that shows no message has installed the update whole.
#include <gtest/gtest.h>

#include "integration/swept_update.h"
#include "texts.h"

namespace qmtest {
namespace {

using RegistrySweep = SweptUpdate;

bool FitsPattern(const std::string& text, const char* pattern) {
  const std::string form = pattern;
  const size_t at = form.find("%s");
  return text.size() >= form.size() - 2 && text.compare(0, at, form, 0, at) == 0 &&
         text.compare(text.size() - (form.size() - at - 2), std::string::npos, form, at + 2) == 0;
}

// What a specified message is, for the tally; empty for any other.
std::string MessageName(const std::string& box) {
  static const std::map<std::string, std::string> told = {
      {BoxOf(kCaptionWarning, kNotInstalled), "not installed"},
      {BoxOf(kCaptionNotice, kNetworkError), "the network error"},
      {BoxOf(kCaptionWarning, kServerFault), "the server fault"},
      {BoxOf(kCaptionInfo, kAlreadyInstalled), "already installed"},
      {BoxOf(kCaptionWarning, kRegistryNotWritable), "the registry takes no values"},
  };
  const auto found = told.find(box);
  if (found != told.end()) return found->second;
  const std::string error = "error|";
  if (box.rfind(error, 0) != 0) return "";
  const std::string text = box.substr(error.size());
  if (FitsPattern(text, kRegWriteFailed)) return "a value not written";
  if (FitsPattern(text, kRegBadType)) return "a value not read";
  return "";
}

TEST_P(RegistrySweep, EveryFailedCallShowsItsMessageAndEndsOldOrNew) {
  const Machine afterAsLater = Legacy() ? AfterAsALaterSystem() : Machine{};
  const auto outcomes = SweepEveryCall(kRegistryOps, "registry calls", 30, [&](const SweptRun& run, const SweptRun& next,
                                                                               const std::string& where) -> std::string {
    std::string shown;
    for (const std::string& box : run.boxes) {
      const std::string name = MessageName(box);
      EXPECT_FALSE(name.empty()) << where << " failed and the program showed " << box;
      shown += (shown.empty() ? "" : ", then ") + name;
    }
    EXPECT_TRUE(next.boxes.empty()) << where << ": the next start showed " << next.boxes[0];
    if (run.boxes.empty() && Legacy() && run.machine == afterAsLater) return "installed as on a later system";
    if (run.boxes.empty()) {
      EXPECT_TRUE(run.machine == After()) << where << " failed without a message, and the update is not whole:\n"
                                          << Differences(run.machine, After());
      return "installed";
    }
    if (next.machine == After()) return "installed after " + shown + ", finished at the next start";
    if (next.machine == Before()) return "nothing changed after " + shown;
    ADD_FAILURE() << where << " failed, the program showed " << shown
                  << ", and the machine is neither as before nor as after the update" << DifferencesFromBoth(next.machine);
    return "neither";
  });
  EXPECT_FALSE(outcomes.count("neither"));
  EXPECT_TRUE(outcomes.count("installed"));
  EXPECT_GT(outcomes.size(), 1u) << "no failed registry call showed a message";
}

INSTANTIATE_TEST_SUITE_P(Systems, RegistrySweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Later"; });

}  // namespace
}  // namespace qmtest
