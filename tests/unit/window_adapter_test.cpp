// The windows as the engine's front end: each call of the front-end
// interface lands on the control the program's windows have always used for
// it, over the headless window system. The tests of the update's steps see
// the same calls through the recording front end.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontends/windows/unit1.h"
#include "frontends/windows/unit2.h"
#include "frontends/windows/window_front_end.h"
#include "frontends/windows/window_program.h"
#include "platform/app.h"
#include "support/machine_test.h"
#include "support/recorded_calls.h"
#include "texts.h"

namespace {

class WindowAdapter : public qmtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    LoadRegFixture("installed.reg");
    ASSERT_TRUE(Start());
    ui().ClearEvents();
  }

  // The windows' front end is the windows themselves: one more of it
  // lands on the same forms as the running program's.
  WindowFrontEnd windows;

  bool Happened(const std::string& event) {
    return std::find(ui().Events().begin(), ui().Events().end(), event) != ui().Events().end();
  }
};

TEST_F(WindowAdapter, TheStatusIsLabel1RepaintedAtOnceOnlyWhenAsked) {
  windows.ShowStatus("later", Repaint::kWhenNext);
  EXPECT_EQ(Form1->Label1->Caption(), "later");
  EXPECT_FALSE(Happened("form repaint Form1"));
  windows.ShowStatus("now", Repaint::kNow);
  EXPECT_EQ(Form1->Label1->Caption(), "now");
  EXPECT_TRUE(Happened("form repaint Form1"));
  windows.RefreshPicture();
  EXPECT_TRUE(Happened("control repaint Form1.Image1"));
}

TEST_F(WindowAdapter, CommandsAreTheButtonsOfTheMainWindow) {
  struct Row {
    Command command;
    TButton* button;
  };
  for (const Row& row : {Row{Command::kUpdate, Form1->Button3}, Row{Command::kLaunch, Form1->Button1},
                         Row{Command::kClose, Form1->Button2}}) {
    windows.Offer(row.command, true);
    EXPECT_TRUE(row.button->Visible()) << row.button->Name();
    windows.Offer(row.command, false);
    EXPECT_FALSE(row.button->Visible()) << row.button->Name();
  }
  windows.ShowMainWindow(true);
  EXPECT_TRUE(Form1->Visible());
  windows.ShowMainWindow(false);
  EXPECT_FALSE(Form1->Visible());
}

// The percentage goes to the bar as it is; once the window closes, the bar is
// back at 0 for the next download.
TEST_F(WindowAdapter, TheProgressIsForm2AndItsBar) {
  windows.BeginProgress();
  EXPECT_TRUE(Form2->Visible());
  windows.ShowProgress(38);
  EXPECT_EQ(Form2->ProgressBar1->Position(), 38);
  windows.ShowProgress(200);
  EXPECT_EQ(Form2->ProgressBar1->Position(), 200);
  windows.PumpMessages();
  EXPECT_TRUE(Happened("process messages"));
  windows.EndProgress();
  EXPECT_FALSE(Form2->Visible());
  EXPECT_EQ(Form2->ProgressBar1->Position(), 0);
}

TEST_F(WindowAdapter, MessagesAreBoxesAndAnOkToTheQuestionAsksAgain) {
  windows.Tell(Notice::kNetworkError, kNetworkError, kCaptionNotice);
  windows.ShowError("a registry write was refused");
  EXPECT_TRUE(windows.AskToCloseProduct(kCloseRunningProduct, kCaptionWarning));
  ASSERT_EQ(ui().Boxes().size(), 3u);
  EXPECT_EQ(ui().Boxes()[0].kind, fake_windows::ShownBox::Kind::Message);
  EXPECT_EQ(ui().Boxes()[0].flags, MB_OK);
  EXPECT_EQ(Boxes()[0], std::string(kCaptionNotice) + "|" + kNetworkError);
  EXPECT_EQ(ui().Boxes()[1].kind, fake_windows::ShownBox::Kind::Error);
  EXPECT_EQ(Boxes()[1], std::string(kAppTitle) + "|a registry write was refused");
  EXPECT_EQ(Boxes()[2], std::string(kCaptionWarning) + "|" + kCloseRunningProduct);
}

// Closing the main window hides it and ends the program; the engine's
// closing steps ran before it asked for the close, so the window starts
// nothing of its own.
TEST_F(WindowAdapter, ClosingTheMainWindowEndsTheProgramAndStartsNothing) {
  Ctx().UpdateDone = true;
  Ctx().startup.LegacyOs = false;
  windows.ShowMainWindow(true);
  windows.CloseMainWindow();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(ui().QuitPending());
  EXPECT_TRUE(qmtest::ExecutedCommands().empty());
}

// The engine's Close after an update on a later system: the companion
// updater takes over, then the program ends.
TEST_F(WindowAdapter, TheEnginesCloseHandsOverThenEndsTheProgram) {
  Ctx().UpdateDone = true;
  Ctx().startup.LegacyOs = false;
  windows.ShowMainWindow(true);
  RunningEngine().Close();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(ui().QuitPending());
  ASSERT_EQ(qmtest::ExecutedCommands().size(), 1u);
  EXPECT_EQ(qmtest::ExecutedCommands()[0].commandLine, "\"C:\\Program Files\\Durvane\\durupdate.exe\" tekhulbz");
}

}  // namespace
