// A whole signed update from nginx with the maker's configuration, made
// again and again on one machine: the run the sweeps fail at each of its
// calls of a table in turn. Each run starts from the same machine (Durvane
// 1.00 on a later or a legacy system, the signed release of 1.10 and 2.10
// served), and the updater then starts once more on the machine the run left,
// as a user would start it again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "integration/peer_processes.h"
#include "support/call_faults.h"
#include "support/machine_snapshot.h"
#include "support/machine_test.h"
#include "support/signed_releases.h"

namespace qmtest {

// What a run ended in.
struct SweptRun {
  bool entered = false;  // false: the program ended at its first registry read
  std::vector<std::string> boxes;
  bool ended = false;  // the main window closed
  Machine machine;     // the drive and the registry when the run was over
  std::string faulted;  // the call the plan failed, as FaultedCall() names it
};

// A message as a run shows it: "caption|text".
inline std::string BoxOf(const char* caption, const std::string& text) { return std::string(caption) + "|" + text; }

class SweptUpdate : public UpdateTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Legacy() const { return GetParam(); }
  void SetUp() override;

  // Names what the run with one failed call ended in, the run being over
  // and the next start made; an outcome it did not expect it reports itself.
  // where names the call: "call 12 of 61 (registry.open)".
  using Judge = std::function<std::string(const SweptRun& run, const SweptRun& next, const std::string& where)>;
  // A run without faults counts the calls of the tables (at least
  // leastCalls); then every N from 1 to that count runs the update with its
  // Nth call of the tables failed. Returns how many N ended in each outcome.
  std::map<std::string, long> SweepEveryCall(unsigned tables, const std::string& what, long leastCalls,
                                             const Judge& judge);

  // The machine before the update as a start of the program leaves it, the
  // machine a run leaves where it changes nothing.
  const Machine& Before() const { return before_; }
  // The machine the whole update leaves; the next start changes nothing of it.
  const Machine& After() const { return after_; }
  // The machine the update leaves where the system's name cannot be read:
  // start-up then takes the system for a later one, and the later group's
  // update is installed.
  Machine AfterAsALaterSystem();
  // For a judge's report of an outcome it did not expect: how the machine
  // differs from the one before and from the updated one.
  std::string DifferencesFromBoth(const Machine& machine) const {
    return "\nagainst the machine before:\n" + Differences(machine, Before()) + "against the updated machine:\n" +
           Differences(machine, After());
  }

 private:
  void PutMachine();
  // One whole update with the plan's faults from the program's start on;
  // then, without faults, the next start on the machine it left.
  SweptRun RunWith(const CallFaultPlan& plan);
  SweptRun NextStart();
  // The whole update, the calls it counted, and the machine it leaves.
  Machine UpdateWithoutFaults(long* calls = nullptr);

  std::unique_ptr<NginxServer> nginx_;
  Machine before_;
  Machine after_;
};

}  // namespace qmtest
