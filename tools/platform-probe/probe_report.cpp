#include "probe_report.h"

#include <cstdio>

namespace {

// Each line goes out at once: a probe that hangs or crashes still shows how
// far it came.
void Line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

bool ProbeReport::Check(bool passed, const std::string& what, const std::string& why) {
  if (passed) {
    Line("ok " + what);
  } else {
    ++failures_;
    Line("FAIL " + what + ": " + why);
  }
  return passed;
}

void ProbeReport::NotHere(const std::string& what, const std::string& why) { Line("n/a " + what + ": " + why); }
