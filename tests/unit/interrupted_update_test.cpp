// Whatever moment an update is stopped at, the installation ends up entirely
// as before or entirely as after it, files and registry alike, once the
// updater has started again.
//
// Each run installs a whole update in a child process and stops it at its
// Nth file or registry call, for every N the update has:
//   - killed: the child ends at once, no clean-up of any kind runs;
//   - disk full: from the Nth writing call on, every write fails, and the
//     child runs on to its own end.
// Then the updater starts again on the same files and registry, and the
// installation folder (every file, its bytes and its read-only state),
// what is left in TEMP (nothing) and the whole registry are compared with
// those of an update that was never stopped and of one stopped before it
// began. The registry lives in the
// process's memory in this build, so the child saves it to a file after every
// change, as the real one is on the disk.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files.h"
#include "support/call_faults.h"
#include "support/call_sweep.h"
#include "support/machine_reset.h"
#include "support/machine_snapshot.h"
#include "unit/install_fixture.h"

namespace {

namespace fs = std::filesystem;

class InterruptedUpdate : public InstallTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Legacy() const { return GetParam(); }
  std::string SystemName() const { return Legacy() ? "legacy system" : "later system"; }

  // The machine before the update, with nothing of an earlier run: an old
  // main executable, a read-only help file from an earlier update, a sample,
  // and on a later system an old companion updater and a preloader that stays.
  void PutInstallation() {
    qmtest::ResetMachine();
    fs::remove_all(Host("Temp"));
    PutFreshInstallation();
    ApplyReg(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n") +
             "\"ProductName\"=\"" + (Legacy() ? "Microsoft Windows XP" : "Windows 10 Pro") + "\"\r\n");
    Put("Durvane/durvane.exe", "old main");
    Put("Durvane/help/a.htm", "old help");
    MakeReadOnly("Durvane/help/a.htm");
    Put("Durvane/samples/s.dat", "old sample");
    Put("Durvane/samples/mine.dat", "the user's own, never touched");
    if (!Legacy()) {
      Put("Durvane/durupdate.exe", "old companion");
      Put("Durvane/durPre.exe", "kept preloader");
    }
    // A folder of the user's at the name of a file the update adds: that
    // file can never be installed.
    if (neverFinished_) fs::create_directories(Host("Durvane/images/i.bmp/mine"));
    if (afterPut_) afterPut_();
  }

  bool neverFinished_ = false;
  // Runs once the machine is put in place (which puts the tables back too).
  std::function<void()> afterPut_;

  std::string RegistryFile() const { return drive_ / "registry.reg"; }
  std::string CountFile() const { return drive_ / "count.txt"; }

  // The plan saves the registry after each of its changes, as the real one
  // is on the disk, so that a stop loses none of them.
  void SaveRegistryOnEveryWrite(qmtest::CallFaultPlan* plan) {
    plan->afterWrite = [this](qmtest::OpsTable table) {
      if (table == qmtest::kRegistryOps) registry().SaveRegFile(RegistryFile());
    };
  }

  // A run in a child process, which a plan may stop at any call; then the
  // registry as it left it.
  void InChild(const std::function<void()>& run) {
    registry().SaveRegFile(RegistryFile());
    const pid_t child = fork();
    if (child == 0) {
      run();
      registry().SaveRegFile(RegistryFile());
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "a run crashed";
    registry().Reset();
    std::string error;
    EXPECT_TRUE(registry().LoadRegFile(RegistryFile(), &error)) << error;
  }

  // The next start of the updater on the machine the runs left: the
  // installation and what is left in TEMP (nothing) after it.
  qmtest::Machine StartAgain() {
    if (!StartEngine()) return qmtest::Machine{};
    qmtest::Machine state = qmtest::Snapshot(Host("Durvane"));
    for (const std::string& name : TempFolderContents()) state.files["<TEMP>/" + name] = "left in TEMP";
    EndRun();
    return state;
  }

  // One update stopped as the plan says (nth 0: not stopped), then the
  // updater started again; the installation and the registry after that
  // start, and how many calls the stopped run counted.
  qmtest::Machine RunStoppedThenStartAgain(qmtest::CallFaultPlan plan, long* counted = nullptr) {
    EndRun();
    PutInstallation();
    SaveRegistryOnEveryWrite(&plan);
    InChild([&] {
      Install(Legacy(), BuildPackage(FullPackage(!Legacy())), [&] { qmtest::InjectCallFaults(plan); });
      std::ofstream(CountFile()) << qmtest::CountedCalls();
    });
    if (counted) std::ifstream(CountFile()) >> *counted;
    return StartAgain();
  }

  // The update run to its end (a file cannot be installed: it fails), then
  // the start that undoes it stopped as the plan says (nth 0: not stopped),
  // then the start after that; the machine after that last start.
  qmtest::Machine UndoStoppedThenStartAgain(qmtest::CallFaultPlan plan, long* counted = nullptr) {
    EndRun();
    PutInstallation();
    SaveRegistryOnEveryWrite(&plan);
    InChild([&] { Install(Legacy(), BuildPackage(FullPackage(!Legacy()))); });
    InChild([&] {
      qmtest::InjectCallFaults(plan);
      StartEngine();
      std::ofstream(CountFile()) << qmtest::CountedCalls();
    });
    if (counted) std::ifstream(CountFile()) >> *counted;
    return StartAgain();
  }

  // A plan that kills the run at its Nth file or registry call.
  static qmtest::CallFaultPlan Killing() {
    qmtest::CallFaultPlan killed;
    killed.what = qmtest::AtNthCall::kStopProcess;
    killed.tables = qmtest::kFileOps | qmtest::kRegistryOps;
    return killed;
  }

  using StoppedRun = qmtest::Machine (InterruptedUpdate::*)(qmtest::CallFaultPlan, long*);
  static constexpr StoppedRun kUpdateStopped = &InterruptedUpdate::RunStoppedThenStartAgain;
  static constexpr StoppedRun kUndoStopped = &InterruptedUpdate::UndoStoppedThenStartAgain;

  // The run stopped as the plan says at each of its calls, and not at all
  // (it counts more than leastCalls): each time, the start after it leaves
  // the machine as before.
  void EveryStopEndsAsBefore(StoppedRun run, qmtest::CallFaultPlan plan, const qmtest::Machine& before,
                             const std::string& what, long leastCalls) {
    long calls = 0;
    plan.nth = 0;
    ASSERT_EQ((this->*run)(plan, &calls), before) << what << ": the run not stopped is not undone";
    ASSERT_GT(calls, leastCalls);
    const auto outcomes = qmtest::SweepEveryCall(SystemName() + ", " + what, calls, [&](long nth) {
      plan.nth = nth;
      const qmtest::Machine state = (this->*run)(plan, nullptr);
      if (state == before) return std::string("ended as before");
      ADD_FAILURE() << what << " at call " << nth << " of " << calls << " did not end as before:\n"
                    << qmtest::Differences(state, before);
      return std::string("ended otherwise");
    });
    EXPECT_FALSE(outcomes.count("ended otherwise"));
  }

  void EveryStopEndsOldOrNew(qmtest::CallFaultPlan plan, const std::string& what) {
    plan.tables = qmtest::kFileOps | qmtest::kRegistryOps;
    long calls = 0;
    plan.nth = 0;
    const qmtest::Machine after = RunStoppedThenStartAgain(plan, &calls);
    plan.nth = 1;
    const qmtest::Machine before = RunStoppedThenStartAgain(plan);
    ASSERT_NE(before, after);
    ASSERT_EQ(after.files.at("durvane.exe"), "new main " + std::string(3000, 'M'));
    ASSERT_EQ(before.files.at("durvane.exe"), "old main");
    ASSERT_GT(calls, 20);

    const auto outcomes = qmtest::SweepEveryCall(SystemName() + ", " + what, calls, [&](long nth) -> std::string {
      plan.nth = nth;
      const qmtest::Machine state = RunStoppedThenStartAgain(plan);
      if (state == before) return "ended as before";
      if (state == after) return "ended as after the update";
      ADD_FAILURE() << what << " at call " << nth << " of " << calls
                    << " left neither the old nor the new installation\nagainst the old:\n"
                    << qmtest::Differences(state, before) << "against the new:\n"
                    << qmtest::Differences(state, after);
      return "ended as neither";
    });
    EXPECT_FALSE(outcomes.count("ended as neither"));
    EXPECT_TRUE(outcomes.count("ended as before")) << "no stop left the old installation";
    EXPECT_TRUE(outcomes.count("ended as after the update")) << "no stop left the new installation";
  }
};

// An update that can never be finished: the run that is not stopped ends
// with a file not installed, and the next start undoes it; every run
// stopped, at any file or registry call, ends old at the next start too,
// whether that start finishes an undo, undoes the update or finds nothing
// begun.
TEST_P(InterruptedUpdate, AnUpdateThatCanNeverBeFinishedEndsOldAfterEveryStop) {
  neverFinished_ = true;
  qmtest::CallFaultPlan killed = Killing();
  killed.nth = 1;
  const qmtest::Machine before = RunStoppedThenStartAgain(killed);
  ASSERT_EQ(before.files.at("durvane.exe"), "old main");
  ASSERT_EQ(before.files.at("images/i.bmp/mine"), "<folder>");
  EveryStopEndsAsBefore(kUpdateStopped, killed, before, "never finished, killed", 20);
}

// The same where the obstacle is an old file another program holds open
// for good, so that it can be read but neither renamed nor deleted (the
// sample the update replaces): it is never kept, its new copy never goes in,
// and every stop, or none, ends with the old installation whole.
TEST_P(InterruptedUpdate, AnOldFileHeldForGoodEndsOldAfterEveryStop) {
  static FileOps real;
  afterPut_ = [] {
    real = Files();
    static const auto held = [](const std::string& path) { return path == "C:\\Durvane\\samples\\s.dat"; };
    Files().deleteFile = [](const std::string& path) { return !held(path) && real.deleteFile(path); };
    Files().removeName = [](const std::string& path) { return !held(path) && real.removeName(path); };
    Files().moveNoReplace = [](const std::string& from, const std::string& to) {
      return !held(from) && !held(to) && real.moveNoReplace(from, to);
    };
  };
  qmtest::CallFaultPlan killed = Killing();
  killed.nth = 1;
  const qmtest::Machine before = RunStoppedThenStartAgain(killed);
  ASSERT_EQ(before.files.at("samples/s.dat"), "old sample");
  EveryStopEndsAsBefore(kUpdateStopped, killed, before, "an old file held, killed", 0);
}

// The start that undoes such an update, killed at each of its file and
// registry calls, or meeting a full disk from each of its writes on: the
// start after it finishes the undo, and the installation is the old one.
TEST_P(InterruptedUpdate, AnUndoStoppedAnywhereIsFinishedAtTheNextStart) {
  neverFinished_ = true;
  qmtest::CallFaultPlan killed = Killing();
  killed.nth = 1;
  const qmtest::Machine before = RunStoppedThenStartAgain(killed);
  ASSERT_EQ(before.files.at("durvane.exe"), "old main");
  qmtest::CallFaultPlan diskFull = killed;
  diskFull.what = qmtest::AtNthCall::kFailFromThenOn;
  diskFull.writesOnly = true;
  EveryStopEndsAsBefore(kUndoStopped, killed, before, "the undo killed", 10);
  EveryStopEndsAsBefore(kUndoStopped, diskFull, before, "the undo disk full", 10);
}

TEST_P(InterruptedUpdate, KilledAtEveryOperationEndsOldOrNew) {
  qmtest::CallFaultPlan killed;
  killed.what = qmtest::AtNthCall::kStopProcess;
  EveryStopEndsOldOrNew(killed, "killed");
}

TEST_P(InterruptedUpdate, DiskFullFromEveryWriteOnEndsOldOrNew) {
  qmtest::CallFaultPlan diskFull;
  diskFull.what = qmtest::AtNthCall::kFailFromThenOn;
  diskFull.writesOnly = true;
  EveryStopEndsOldOrNew(diskFull, "disk full");
}

INSTANTIATE_TEST_SUITE_P(Systems, InterruptedUpdate, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Legacy" : "Later"; });

}  // namespace
