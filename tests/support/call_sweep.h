// The sweep over every call of a run: the one loop behind the tests that
// fail or stop a whole update at its Nth call of a table, for every N.
#pragma once

#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace qmtest {

// outcomeAt(N) makes the run with its Nth call faulted, checks what the run
// ended in and names that outcome. Every N from 1 to calls is made; the
// outcomes are printed, with how many N ended in each, and returned.
inline std::map<std::string, long> SweepEveryCall(const std::string& what, long calls,
                                                  const std::function<std::string(long nth)>& outcomeAt) {
  std::map<std::string, long> outcomes;
  for (long nth = 1; nth <= calls; ++nth) ++outcomes[outcomeAt(nth)];
  std::cout << what << " at each of " << calls << " calls:";
  for (const auto& [outcome, count] : outcomes) std::cout << " " << count << " " << outcome << ";";
  std::cout << "\n";
  return outcomes;
}

}  // namespace qmtest
