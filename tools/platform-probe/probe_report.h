// The probe's report: one line per check on standard output, "ok <what>"
// or "FAIL <what>: <why>", and "n/a <what>: <why>" for a check this family
// of systems has nothing to show for. The exit code counts the failures.
#pragma once

#include <string>

class ProbeReport {
 public:
  // passed decides the line; why says what was seen when it failed.
  bool Check(bool passed, const std::string& what, const std::string& why);
  void NotHere(const std::string& what, const std::string& why);
  int Failures() const { return failures_; }

 private:
  int failures_ = 0;
};
