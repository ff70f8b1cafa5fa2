// Fails, or stops the process at, the Nth call of the platform's operations
// tables: the one helper behind every sweep of the tests. A run without a
// fault counts the calls; then the same run is made once for every N, and
// what it ends in is judged at each. After any such fault the machine must
// be entirely as before the update or entirely as after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qmtest {

// The tables a plan counts; the calls of several tables count as one sequence.
enum OpsTable : unsigned { kFileOps = 1, kRegistryOps = 2, kSocketOps = 4, kCryptoOps = 8 };

enum class AtNthCall : uint8_t {
  kFail,            // that call fails; the calls after it run as usual
  kFailFromThenOn,  // that call and every later counted one fail, as on a full disk
  kStopProcess,     // the process ends before that call happens, as when killed
};

struct CallFaultPlan {
  unsigned tables = 0;  // OpsTable bits
  AtNthCall what = AtNthCall::kFail;
  long nth = 0;  // 1-based; 0 only counts
  // Counts only the calls that can change the machine: writes, created
  // files and folders, created registry keys, set values.
  bool writesOnly = false;
  // Runs after every call of that table that can have changed the machine.
  std::function<void(OpsTable table)> afterWrite;
};

// Wraps the entries of the plan's tables as they stand, over every other
// layer. A call that cannot fail (a close, the digest's discard, whether the
// system has SHA-256) is counted only where the plan stops the process.
// A failed call returns what the platform returns on failure: false, no
// handle, -1, no address; a socket call says why in its error text; a close
// and a digest's finish still free what they hold.
void InjectCallFaults(CallFaultPlan plan);
// The entries in force before InjectCallFaults, and no plan.
void RemoveCallFaults();

// The calls counted so far.
long CountedCalls();
// The call the plan failed or stopped at, as "files.moveNoReplace"; empty
// while it has not come.
const std::string& FaultedCall();

}  // namespace qmtest
