// The fixture of the integration tests: the updater starts as a user's
// machine would start it (entry and start-up from .reg fixtures in the memory
// registry, the headless window system), the user presses Update, and the
// real core talks over real sockets. Around it the fixture records what a
// test needs to see, through the platform's replaceable tables only:
//   - every connection attempt and every send call, per connection;
//   - a timeline of the windows: shown and hidden, progress bar positions,
//     message processing, message boxes;
//   - the package at the moment the installation begins (exconv's first step).
// Socket waits are shortened through the one setting for them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "integration/temp_folder.h"
#include "platform/bytes.h"

namespace qmtest {

// The bound of each socket wait in these tests; the shipped value is 30000.
// Well above the 200 ms by which a reply's body may trail its head, so that a
// busy machine cannot turn a late piece into a missing one.
constexpr uint32_t kTestWaitMs = 700;
// The window of the download body's low-speed bound in these tests; the
// shipped one is 60000. Above the wait, as the shipped one is, so that a
// silent peer still meets the wait first.
constexpr uint32_t kTestLowSpeedWindowMs = 1500;

struct ConnectAttempt {
  std::string target;  // "127.0.0.1:80"
  bool connected;
};

// What the program left behind when the message loop ended.
struct RunOutcome {
  int32_t phase = 0;
  AnsiString latestVersion;
  bool downloadOk = false;
  int32_t bytesReceived = 0;
  bool form1Visible = false;
  bool form2Visible = false;
  int barPosition = -1;
  bool button1Visible = false, button2Visible = false, button3Visible = false;
  bool socketActive = false;
  bool socketStreamLeft = false;
  bool quitPosted = false;  // the main window closed: the program ends
};

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A .reg file of tests/integration/fixtures, applied over what is loaded.
  void LoadFixture(const std::string& fileName);
  // REGEDIT4 lines (without the header) applied over what is loaded.
  void ApplyReg(const std::string& lines);

  // From here on the updater acts as one built without a key: it takes
  // replies and packages as they come. The test builds carry the tests'
  // key, so every other test speaks to an updater that requires signatures.
  void AcceptUnsignedReplies();

  // Ends the run so far and puts the machine back as SetUp left it (an empty
  // registry, no boxes, no records), keeping the files on its drive: the
  // next run starts like a new start of the program on the same machine.
  void StartAgain();

  // Starts the updater, presses Update (once, or as often as asked, each
  // press after the previous one has ended; never for 0) and runs the
  // message loop until it ends (a quit request, or nothing left to do).
  RunOutcome RunUpdate(int presses = 1);

  // Boxes shown, as "caption|text" (CP932).
  std::vector<std::string> Boxes() const;
  const std::vector<ConnectAttempt>& Connects() const;
  // The send calls of each connection that was made, in order.
  const std::vector<std::vector<std::string>>& Sends() const;
  // The windows' timeline up to the start of the installation:
  // "Form1 hidden", "Form2 shown", "bar 12", "messages", "box <caption>", ...
  const std::vector<std::string>& Timeline() const;
  // The package in PackageStream when exconv began; nothing when it did not.
  const std::optional<std::string>& HandedOver() const;

  // Called once the program has started, right before the first press of
  // Update: what start-up did is done, the command has not begun.
  void BeforePress(std::function<void()> hook);
  // Called on the program's thread for every timeline entry and after every
  // receive (with the bytes received): lets a test open a server's gate.
  void OnTimeline(std::function<void(const std::string&)> hook);
  void OnReceive(std::function<void(int connection, int bytes)> hook);

  // Host folders behind C:\ (installation) and TEMP (C:\Temp).
  TempFolder drive_{"drive-c"};

 private:
  bool started_ = false;
};

// The exchanges as an updater built without a key performs them.
class UnsignedUpdateTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    AcceptUnsignedReplies();
  }
};

// REGEDIT4 lines for the installed version, under the settings key.
std::string InstalledVersionLines(const std::string& version);

}  // namespace qmtest
