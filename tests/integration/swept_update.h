// A whole signed update from nginx with the maker's configuration, made
// again and again on one machine: the run the sweeps fail at each of its
// calls of a table in turn. Each run starts from the same machine (Durvane
// 1.00 on a later or a legacy system, the signed release of 1.10 and 2.10
// served), and the updater then starts once more on the machine the run left,
// as a user would start it again.
#pragma once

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

  // The machine before the update as a start of the program leaves it, the
  // machine a run leaves where it changes nothing.
  const Machine& Before() const { return before_; }
  // One whole update with the plan's faults from the program's start on,
  // then, without faults, the next start on the machine it left.
  SweptRun RunWith(const CallFaultPlan& plan);
  SweptRun NextStart();
  // A run without faults, for the calls it counts of the plan's tables and
  // the machine an update leaves; the next start changes nothing of it.
  Machine After(const CallFaultPlan& plan, long* calls);
  // The machine the update leaves where the system's name cannot be read:
  // start-up then takes the system for a later one, and the later group's
  // update is installed.
  Machine AfterAsALaterSystem();

 private:
  void PutMachine();
  // The whole update, the calls it counted, and the machine it leaves.
  Machine UpdateWithoutFaults(long* calls = nullptr);

  std::unique_ptr<NginxServer> nginx_;
  Machine before_;
};

}  // namespace qmtest
