// The window system of the fake Windows machine: nothing is drawn, everything is
// recorded. Tests read the event log, answer modal boxes through a handler,
// and play the user by queueing actions that the message loop takes one at
// a time. The loop never waits: when nothing is queued it records "idle end"
// and returns, so a test cannot hang on a program that waits for input.
//
// Event log entries (texts are CP932 bytes as given):
//   "initialize <title>"            "title <title>"
//   "form created <form>"           "form destroyed <form>"
//   "form shown <form>"             "form hidden <form>"
//   "form enabled <form>"           "form disabled <form>"
//   "form bounds <form> <outer height>"
//   "form repaint <form>"
//   "control <form>.<control> visible=<0|1> text=<caption>"   (any change)
//   "control repaint <form>.<control>"
//   "box caption=<caption> text=<text> flags=<flags>"
//   "sign-in box caption=<caption> text=<text> remember=<0|1>"
//   "error box caption=<caption> text=<text>"
//   "fatal box caption=<caption> text=<text>"
//   "process messages"
//   "post quit <code>"
//   "loop start"  "action"  "quit taken"  "idle end"
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui_backend.h"

namespace fake_windows {

struct ShownBox {
  enum class Kind { Message, Error, Fatal };
  Kind kind = Kind::Message;
  AnsiString text;
  AnsiString caption;
  unsigned flags = 0;
};

class HeadlessUi : public UiBackend {
 public:
  using BoxHandler = std::function<int(const ShownBox&)>;
  // Answers a sign-in box: false to cancel it.
  using SignInHandler = std::function<bool(const SignInBoxTexts&, SignInBoxAnswer*)>;

  // Empties the log, the boxes and the queue; the box handler answers IDOK again.
  void Reset();

  const std::vector<std::string>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }
  // Every box shown, of all three kinds, in order.
  const std::vector<ShownBox>& Boxes() const { return boxes_; }

  // Called for every box while it is "on screen"; it may act (press a button,
  // release a file) before it answers. Message boxes return its answer.
  void SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
  // Plays the person in front of a sign-in box; without one, it is cancelled.
  void SetSignInHandler(SignInHandler handler) { signInHandler_ = std::move(handler); }
  // Every sign-in box shown, in order.
  const std::vector<SignInBoxTexts>& SignInBoxes() const { return signInBoxes_; }

  // A user action (a click, say) for the message loop to take.
  void QueueUserAction(std::function<void()> action);
  // Actions and quit requests not yet taken.
  size_t PendingCount() const { return queue_.size(); }
  bool QuitPending() const;

  void Initialize(const AnsiString& title) override;
  void SetTitle(const AnsiString& title) override;
  void FormCreated(TForm& form) override;
  void FormDestroyed(TForm& form) override;
  void FormVisibilityChanged(TForm& form) override;
  void FormEnabledChanged(TForm& form) override;
  void FormBoundsChanged(TForm& form) override;
  void FormRepaint(TForm& form) override;
  void ControlChanged(TControl& control) override;
  void ControlRepaint(TControl& control) override;
  // Takes queued items in order: an action runs (an error leaving it goes to
  // the application's error box), a quit request ends the loop. An empty
  // queue ends it as well, with "idle end".
  void RunMessageLoop() override;
  // Records the call only; queued actions wait for the message loop.
  void ProcessMessages() override;
  // Queues a quit request behind what is queued. Like the platform's quit
  // flag, a second request while one is still pending adds nothing.
  void PostQuit(int exitCode) override;
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override;
  bool SignInBox(const SignInBoxTexts& texts, SignInBoxAnswer* answer) override;
  void ErrorBox(const AnsiString& text, const AnsiString& caption) override;
  void FatalBox(const AnsiString& text, const AnsiString& caption) override;

 private:
  struct Item {
    std::function<void()> action;  // empty: a quit request
  };
  int ShowBox(ShownBox box);

  std::vector<std::string> events_;
  std::vector<ShownBox> boxes_;
  std::deque<Item> queue_;
  BoxHandler boxHandler_;
  SignInHandler signInHandler_;
  std::vector<SignInBoxTexts> signInBoxes_;
};

// The backend that Ui() returns unless SetUi chose another.
HeadlessUi& TheHeadlessUi();

}  // namespace fake_windows
