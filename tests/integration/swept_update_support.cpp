#include "integration/swept_update.h"

#include <filesystem>

#include "support/call_sweep.h"
#include "support/packages.h"
#include "support/registry_denials.h"

namespace qmtest {

void SweptUpdate::SetUp() {
  UpdateTest::SetUp();
  TestRelease release;
  release.legacyPackage = LegacyPackage().bytes();
  release.laterPackage = LaterPackage().bytes();
  nginx_ = std::make_unique<NginxServer>(80, release.Body());
  nginx_->PutPackage("DW1006.DL", release.legacyPackage);
  nginx_->PutPackage("DW1007B.DL", release.laterPackage);
  nginx_->Start();
  PutMachine();
  EXPECT_TRUE(StartEngine());
  before_ = Snapshot(drive_.Path());
}

// Durvane 1.00 as installed, with an old program, an old companion updater
// and a help file no release names.
void SweptUpdate::PutMachine() {
  // Not StartAgain(): this fixture's own set-up starts nginx.
  UpdateTest::TearDown();
  UpdateTest::SetUp();
  std::filesystem::remove_all(Host("Durvane"));
  std::filesystem::remove_all(Host("Temp"));
  MapDrive();
  Put("Durvane/durvane.exe", "old program");
  Put("Durvane/durupdate.exe", "old companion");
  Put("Durvane/help/index.htm", "old help");
  LoadRegFixture("installed_later.reg");
  if (Legacy()) LoadRegFixture("legacy_system.reg");
}

SweptRun SweptUpdate::RunWith(const CallFaultPlan& plan) {
  PutMachine();
  InjectCallFaults(plan);
  SweptRun run;
  run.entered = StartEngine();
  if (run.entered && !frontEnd().Closed()) Engine().Update();
  run.faulted = FaultedCall();
  RemoveCallFaults();
  run.boxes = Boxes();
  run.ended = !run.entered || frontEnd().Closed();
  run.machine = Snapshot(drive_.Path());
  return run;
}

SweptRun SweptUpdate::NextStart() {
  const std::string saved = registry().SaveRegText();
  UpdateTest::TearDown();
  UpdateTest::SetUp();
  std::string error;
  EXPECT_TRUE(registry().LoadRegText(saved, &error)) << error;
  SweptRun run;
  run.entered = StartEngine();
  run.boxes = Boxes();
  run.ended = !run.entered || frontEnd().Closed();
  run.machine = Snapshot(drive_.Path());
  return run;
}

Machine SweptUpdate::UpdateWithoutFaults(long* calls) {
  EXPECT_TRUE(StartEngine());
  Engine().Update();
  if (calls) *calls = CountedCalls();
  RemoveCallFaults();
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  const Machine after = Snapshot(drive_.Path());
  const Machine restarted = NextStart().machine;
  EXPECT_TRUE(restarted == after) << "the next start changed the updated machine:\n" << Differences(restarted, after);
  return after;
}

std::map<std::string, long> SweptUpdate::SweepEveryCall(unsigned tables, const std::string& what, long leastCalls,
                                                        const Judge& judge) {
  CallFaultPlan plan;
  plan.tables = tables;
  PutMachine();
  InjectCallFaults(plan);
  long calls = 0;
  after_ = UpdateWithoutFaults(&calls);
  EXPECT_GE(calls, leastCalls) << "the update made fewer " << what << " than it should";
  return qmtest::SweepEveryCall(what + " failed", calls, [&](long nth) {
    plan.nth = nth;
    const SweptRun run = RunWith(plan);
    const SweptRun next = NextStart();
    return judge(run, next, "call " + std::to_string(nth) + " of " + std::to_string(calls) + " (" + run.faulted + ")");
  });
}

Machine SweptUpdate::AfterAsALaterSystem() {
  PutMachine();
  DenyOpen(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  return UpdateWithoutFaults();
}

}  // namespace qmtest
