// The one fixture of the unit and the integration tests: the machine the
// updater runs on, and the updater run on it, either as the program with its
// windows over the headless window system (for the tests of the windows and
// of the program's start) or as its engine with the recording front end
// (for the tests of the update's steps).
//
// The machine: the memory registry, loaded from the .reg files of
// tests/fixtures; the tests' key, which the test builds carry; socket waits
// shortened; and, in an UpdateTest, drive C: in a folder of the test with
// TEMP and an installation of the product. What the tests observe comes
// through the platform's tables: the calls recorded (recorded_calls.h), what
// went over the wire and the hand-over of the package (update_recording.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "context/update_context.h"
#include "fake_windows/headless_ui.h"
#include "platform/registry_ops.h"
#include "support/engine_run.h"
#include "support/test_drive.h"
#include "support/test_registry.h"
#include "support/update_recording.h"

namespace qmtest {

// The bound of each socket wait in these tests; the shipped value is 30000.
// Well above the 200 ms by which a reply's body may trail its head, so that a
// busy machine cannot turn a late piece into a missing one.
constexpr uint32_t kTestWaitMs = 700;
// The window of the download body's low-speed bound in these tests; the
// shipped one is 60000. Above the wait, as the shipped one is, so that a
// silent peer still meets the wait first.
constexpr uint32_t kTestLowSpeedWindowMs = 1500;

// REGEDIT4 lines for the installed version, under the settings key.
std::string InstalledVersionLines(const std::string& version);

// What the program left behind when its Update commands had ended.
struct RunOutcome {
  bool updateDue = false;
  AnsiString latestVersion;
  int32_t bytesReceived = 0;
  bool mainWindowShown = false;
  bool progressShown = false;
  bool launchOffered = false, closeOffered = false, updateOffered = false;
  bool socketActive = false;
  bool socketStreamLeft = false;
  bool ended = false;  // the main window closed: the program ends
};

class MachineTest : public ::testing::Test, protected UpdateRecording {
 protected:
  void SetUp() override;
  void TearDown() override;

  // --- the registry
  // A .reg file of tests/fixtures, applied over what is loaded.
  void LoadRegFixture(const std::string& fileName);
  // REGEDIT4 lines (without the header) applied over what is loaded.
  void ApplyReg(const std::string& lines);
  TestRegistry& registry() { return registry_; }
  // A text value as stored (without its terminating zero), or "<missing>".
  std::string StoredText(RegRoot root, const std::string& key, const std::string& name);
  // What an update writes in the registry: the two settings keys and the
  // uninstall entry, as text.
  std::string UpdateKeysText();

  // From here on the updater acts as one built without a key: it takes
  // replies and packages as they come. Every other test speaks to an updater
  // that requires the maker's signature.
  void AcceptUnsignedReplies();

  // --- the program with its windows
  // Entry up to the message loop; false when the program ended at entry,
  // with its exit code in exitCode.
  bool Start();
  int exitCode = 0;
  fake_windows::HeadlessUi& ui();

  // --- the engine with the recording front end
  // The program's start without its windows: entry, start-up, an
  // interrupted update finished, the main window shown. False when the
  // program ended at entry.
  bool StartEngine();
  EngineRun& Engine();
  RecordingFrontEnd& frontEnd();
  // Starts the engine, presses Update (as often as asked, each press after
  // the previous one has ended and only while the program has not ended;
  // never for 0) and tells what the program left behind.
  RunOutcome RunUpdate(int presses = 1);
  // Called once the program has started, right before the first press of
  // Update: what start-up did is done, the command has not begun.
  void BeforePress(std::function<void()> hook) { beforePress_ = std::move(hook); }

  // --- whichever run is under way
  UpdateContext& Ctx();
  // The messages shown, as "caption|text" (CP932); by the engine, an error
  // nothing handled as "error|text".
  std::vector<std::string> Boxes();
  std::vector<std::string> BoxesShown() { return Boxes(); }
  void EndRun();
  // Ends the run so far and puts the machine back as SetUp left it, keeping
  // the files on its drive: the next run starts like a new start of the
  // program on the same machine.
  void StartAgain();

 private:
  EngineRun& NewEngineRun();

  TestRegistry registry_;
  enum class Running { kNothing, kWindows, kEngine };
  Running running_ = Running::kNothing;
  std::unique_ptr<EngineRun> engine_;
  std::function<void()> beforePress_;
};

// The machine with the product installed on drive C:, TEMP on C:\Temp.
class UpdateTest : public MachineTest, protected TestDrive {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    MapDrive();
  }
};

// The exchanges as an updater built without a key performs them.
class UnsignedUpdateTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    AcceptUnsignedReplies();
  }
};

}  // namespace qmtest
