#include "support/machine_test.h"

#include "build_settings.h"
#include "config/update_key.h"
#include "config/waits.h"
#include "frontends/windows/window_program.h"
#include "support/machine_reset.h"

namespace qmtest {
namespace {

constexpr char kSettingsKey[] = "Software\\Hobrin\\Durvane v1.0";
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0";

// The key as built, taken before any test changed it.
const UpdateKey& BuiltInKey() {
  static const UpdateKey key = CurrentUpdateKey();
  return key;
}

}  // namespace

std::string InstalledVersionLines(const std::string& version) {
  return "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"Version\"=\"" + version + "\"\r\n";
}

void MachineTest::SetUp() {
  ResetMachine();
  CurrentUpdateKey() = BuiltInKey();
  CurrentWaits().socketMs = kTestWaitMs;
  CurrentWaits().lowSpeedWindowMs = kTestLowSpeedWindowMs;
  CurrentWaits().reportMs = kTestWaitMs;
  Record();
}

void MachineTest::TearDown() {
  EndRun();
  ResetMachine();
  CurrentWaits().socketMs = kShippedSocketWaitMs;
  CurrentWaits().lowSpeedWindowMs = kShippedLowSpeedWindowMs;
  CurrentWaits().reportMs = kShippedReportWaitMs;
  CurrentUpdateKey() = BuiltInKey();
  beforePress_ = nullptr;
}

void MachineTest::LoadRegFixture(const std::string& fileName) {
  std::string error;
  ASSERT_TRUE(registry().LoadRegFile(std::string(QM_FIXTURES_DIR) + "/" + fileName, &error)) << error;
}

void MachineTest::ApplyReg(const std::string& lines) {
  std::string error;
  ASSERT_TRUE(registry().LoadRegText("REGEDIT4\r\n\r\n" + lines, &error)) << error;
}

std::string MachineTest::StoredText(RegRoot root, const std::string& key, const std::string& name) {
  RegValue value;
  if (!registry().GetValue(root, key, name, &value)) return "<missing>";
  std::string data = value.data;
  if (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

std::string MachineTest::UpdateKeysText() {
  return registry().DumpKey(RegRoot::CurrentUser, kSettingsKey) +
         registry().DumpKey(RegRoot::LocalMachine, kSettingsKey) +
         registry().DumpKey(RegRoot::LocalMachine, kUninstallKey);
}

void MachineTest::AcceptUnsignedReplies() { CurrentUpdateKey().required = false; }

bool MachineTest::Start() {
  EndRun();
  running_ = Running::kWindows;
  const bool started = StartUpdater(&exitCode);
  if (started) Watch(&RunningEngine().Context());
  return started;
}

fake_windows::HeadlessUi& MachineTest::ui() { return fake_windows::TheHeadlessUi(); }

EngineRun& MachineTest::NewEngineRun() {
  EndRun();
  running_ = Running::kEngine;
  engine_ = std::make_unique<EngineRun>();
  Watch(&engine_->Context());
  Hear(engine_->FrontEnd());
  return *engine_;
}

bool MachineTest::StartEngine() { return NewEngineRun().Start(); }

EngineRun& MachineTest::Engine() {
  if (!engine_) throw std::logic_error("no engine is running: StartEngine() first");
  return *engine_;
}

RecordingFrontEnd& MachineTest::frontEnd() { return Engine().FrontEnd(); }

RunOutcome MachineTest::RunUpdate(int presses) {
  EngineRun& run = NewEngineRun();
  RunOutcome outcome;
  const bool entered = run.Enter();
  EXPECT_TRUE(entered) << "the updater ended at entry: " << run.FatalError();
  if (!entered) return outcome;
  run.StartUp();
  EXPECT_TRUE(run.FrontEnd().Messages().empty()) << "start-up showed a box";
  run.FinishInterruptedUpdate();
  run.OpenMainWindow();

  for (int press = 0; press < presses && !run.FrontEnd().Closed(); ++press) {
    if (press == 0) {
      ClearTimeline();  // what start-up showed is not the command's
      if (beforePress_) beforePress_();
    }
    run.Update();
  }

  const UpdateContext& c = run.Context();
  const RecordingFrontEnd& shown = run.FrontEnd();
  outcome.updateDue = c.release.UpdateDue;
  outcome.latestVersion = c.release.LatestVersion;
  outcome.bytesReceived = c.connection.BytesReceived;
  outcome.mainWindowShown = shown.MainWindowShown();
  outcome.progressShown = shown.ProgressShown();
  outcome.launchOffered = shown.Offered(Command::kLaunch);
  outcome.closeOffered = shown.Offered(Command::kClose);
  outcome.updateOffered = shown.Offered(Command::kUpdate);
  outcome.socketActive = c.connection.ClientSocket && c.connection.ClientSocket->Active();
  outcome.socketStreamLeft = c.connection.SocketStream != nullptr;
  outcome.ended = shown.Closed();
  return outcome;
}

UpdateContext& MachineTest::Ctx() { return running_ == Running::kEngine ? Engine().Context() : RunningEngine().Context(); }

std::vector<std::string> MachineTest::Boxes() {
  if (running_ == Running::kEngine) return frontEnd().Boxes();
  std::vector<std::string> shown;
  for (const fake_windows::ShownBox& box : ui().Boxes()) shown.push_back(box.caption + "|" + box.text);
  return shown;
}

void MachineTest::EndRun() {
  Watch(nullptr);
  if (running_ == Running::kWindows) EndUpdater();
  engine_.reset();
  running_ = Running::kNothing;
}

void MachineTest::StartAgain() {
  TearDown();
  SetUp();
}

}  // namespace qmtest
