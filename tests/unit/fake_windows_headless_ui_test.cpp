#include <gtest/gtest.h>

#include "fake_windows/headless_ui.h"
#include "platform/app.h"
#include "support/machine_reset.h"

namespace {

using fake_windows::ShownBox;
using fake_windows::TheHeadlessUi;

class SmallForm : public TForm {
 public:
  SmallForm() : TForm("Form9") { Label = Add<TLabel>("Label1"); }
  TLabel* Label;
};

class HeadlessUiTest : public ::testing::Test {
 protected:
  void SetUp() override { qmtest::ResetMachine(); }
  void TearDown() override { qmtest::ResetMachine(); }
  static std::vector<std::string> Events() { return TheHeadlessUi().Events(); }
};

TEST_F(HeadlessUiTest, QuitPostedBeforeTheLoopEndsItAtTheFirstTurn) {
  bool ran = false;
  PostQuitMessage(0);
  TheHeadlessUi().QueueUserAction([&] { ran = true; });
  Ui().RunMessageLoop();
  EXPECT_FALSE(ran);
  EXPECT_EQ(Events(), (std::vector<std::string>{"post quit 0", "loop start", "quit taken"}));
  EXPECT_EQ(TheHeadlessUi().PendingCount(), 1u);  // the action is still queued
}

TEST_F(HeadlessUiTest, ActionsAndQuitRequestsAreTakenInOrder) {
  std::vector<std::string> order;
  TheHeadlessUi().QueueUserAction([&] {
    order.push_back("first");
    PostQuitMessage(0);  // behind the second action
    Application->Terminate();  // a second request adds nothing while one is pending
  });
  TheHeadlessUi().QueueUserAction([&] { order.push_back("second"); });
  Ui().RunMessageLoop();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Events(), (std::vector<std::string>{"loop start", "action", "post quit 0", "post quit 0", "action",
                                                "quit taken"}));
  EXPECT_EQ(TheHeadlessUi().PendingCount(), 0u);
}

TEST_F(HeadlessUiTest, AnEmptyQueueEndsTheLoopInsteadOfWaiting) {
  int runs = 0;
  TheHeadlessUi().QueueUserAction([&] { ++runs; });
  Ui().RunMessageLoop();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Events().back(), "idle end");
  Ui().RunMessageLoop();  // nothing at all queued
  EXPECT_EQ(Events().back(), "idle end");
}

TEST_F(HeadlessUiTest, ProcessMessagesOnlyRecordsTheCall) {
  bool ran = false;
  TheHeadlessUi().QueueUserAction([&] { ran = true; });
  Application->ProcessMessages();
  EXPECT_FALSE(ran);
  EXPECT_EQ(Events(), std::vector<std::string>{"process messages"});
}

TEST_F(HeadlessUiTest, BoxesGoThroughTheHandler) {
  EXPECT_EQ(Ui().MessageBox("text", "caption", MB_OK), IDOK);  // no handler: OK

  bool releasedFile = false;
  TheHeadlessUi().SetBoxHandler([&](const ShownBox& box) {
    if (box.kind == ShownBox::Kind::Message) releasedFile = true;  // acts before answering
    return 7;
  });
  EXPECT_EQ(Ui().MessageBox("close it", "warn", 0x30), 7);
  EXPECT_TRUE(releasedFile);
  Ui().ErrorBox("boom", "Title");
  Ui().FatalBox("fatal", "App error");

  const std::vector<ShownBox>& boxes = TheHeadlessUi().Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[1].text, "close it");
  EXPECT_EQ(boxes[1].caption, "warn");
  EXPECT_EQ(boxes[1].flags, 0x30u);
  EXPECT_EQ(boxes[2].kind, ShownBox::Kind::Error);
  EXPECT_EQ(boxes[3].kind, ShownBox::Kind::Fatal);
  EXPECT_EQ(Events(), (std::vector<std::string>{"box caption=caption text=text flags=0",
                                                "box caption=warn text=close it flags=48",
                                                "error box caption=Title text=boom",
                                                "fatal box caption=App error text=fatal"}));
}

TEST_F(HeadlessUiTest, AnErrorLeavingAnActionGoesToTheErrorBoxAndTheLoopGoesOn) {
  Application->SetTitle("App");
  bool secondRan = false;
  TheHeadlessUi().QueueUserAction([] { throw EConvertError("'x' bad"); });
  TheHeadlessUi().QueueUserAction([&] { secondRan = true; });
  Ui().RunMessageLoop();
  EXPECT_TRUE(secondRan);
  ASSERT_EQ(TheHeadlessUi().Boxes().size(), 1u);
  EXPECT_EQ(TheHeadlessUi().Boxes()[0].kind, ShownBox::Kind::Error);
  EXPECT_EQ(TheHeadlessUi().Boxes()[0].text, "'x' bad");
  EXPECT_EQ(TheHeadlessUi().Boxes()[0].caption, "App");
}

TEST_F(HeadlessUiTest, RecordsWindowChanges) {
  {
    SmallForm form;
    form.Show();
    form.Label->SetCaption("status");
    form.Label->SetVisible(false);
    form.SetHeight(189);
    form.Repaint();
    form.SetEnabled(false);
    form.Hide();
  }
  EXPECT_EQ(Events(), (std::vector<std::string>{"form shown Form9", "control Form9.Label1 visible=1 text=status",
                                                "control Form9.Label1 visible=0 text=status", "form bounds Form9 189",
                                                "form repaint Form9", "form disabled Form9", "form hidden Form9"}));
}

TEST_F(HeadlessUiTest, SetUiReplacesTheBackendUntilReset) {
  fake_windows::HeadlessUi other;
  SetUi(&other);
  Ui().ProcessMessages();
  EXPECT_EQ(other.Events().size(), 1u);
  EXPECT_TRUE(TheHeadlessUi().Events().empty());
  SetUi(nullptr);
  EXPECT_EQ(&Ui(), &TheHeadlessUi());
}

}  // namespace
