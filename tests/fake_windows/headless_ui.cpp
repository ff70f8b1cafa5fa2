#include "fake_windows/headless_ui.h"

#include "platform/app.h"

namespace fake_windows {
namespace {

std::string ControlPath(const TControl& control) {
  return (control.Owner() ? control.Owner()->Name() : std::string("?")) + "." + control.Name();
}

UiBackend*& Chosen() {
  static UiBackend* chosen = nullptr;
  return chosen;
}

}  // namespace

void HeadlessUi::Reset() {
  events_.clear();
  boxes_.clear();
  queue_.clear();
  boxHandler_ = nullptr;
  signInHandler_ = nullptr;
  signInBoxes_.clear();
}

void HeadlessUi::QueueUserAction(std::function<void()> action) {
  if (action) queue_.push_back(Item{std::move(action)});
}

bool HeadlessUi::QuitPending() const {
  for (const Item& item : queue_)
    if (!item.action) return true;
  return false;
}

void HeadlessUi::Initialize(const AnsiString& title) { events_.push_back("initialize " + title); }
void HeadlessUi::SetTitle(const AnsiString& title) { events_.push_back("title " + title); }
void HeadlessUi::FormCreated(TForm& form) { events_.push_back("form created " + form.Name()); }
void HeadlessUi::FormDestroyed(TForm& form) { events_.push_back("form destroyed " + form.Name()); }

void HeadlessUi::FormVisibilityChanged(TForm& form) {
  events_.push_back((form.Visible() ? "form shown " : "form hidden ") + form.Name());
}

void HeadlessUi::FormEnabledChanged(TForm& form) {
  events_.push_back((form.Enabled() ? "form enabled " : "form disabled ") + form.Name());
}

void HeadlessUi::FormBoundsChanged(TForm& form) {
  events_.push_back("form bounds " + form.Name() + " " + std::to_string(form.Height()));
}

void HeadlessUi::FormRepaint(TForm& form) { events_.push_back("form repaint " + form.Name()); }

void HeadlessUi::ControlChanged(TControl& control) {
  events_.push_back("control " + ControlPath(control) + " visible=" + (control.Visible() ? "1" : "0") +
                    " text=" + control.Caption());
}

void HeadlessUi::ControlRepaint(TControl& control) { events_.push_back("control repaint " + ControlPath(control)); }

void HeadlessUi::RunMessageLoop() {
  events_.push_back("loop start");
  while (!queue_.empty()) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    if (!item.action) {
      events_.push_back("quit taken");
      return;
    }
    events_.push_back("action");
    try {
      item.action();
    } catch (const Exception& error) {
      if (Application) {
        Application->ShowException(error);
      } else {
        ErrorBox(error.Message, AnsiString());
      }
    }
  }
  events_.push_back("idle end");
}

void HeadlessUi::ProcessMessages() { events_.push_back("process messages"); }

void HeadlessUi::PostQuit(int exitCode) {
  events_.push_back("post quit " + std::to_string(exitCode));
  if (!QuitPending()) queue_.push_back(Item{});
}

int HeadlessUi::ShowBox(ShownBox box) {
  boxes_.push_back(box);
  return boxHandler_ ? boxHandler_(box) : IDOK;
}

int HeadlessUi::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  events_.push_back("box caption=" + caption + " text=" + text + " flags=" + std::to_string(flags));
  return ShowBox(ShownBox{ShownBox::Kind::Message, text, caption, flags});
}

bool HeadlessUi::SignInBox(const SignInBoxTexts& texts, SignInBoxAnswer* answer) {
  events_.push_back("sign-in box caption=" + texts.caption + " text=" + texts.text +
                    " remember=" + (texts.rememberLabel.empty() ? "0" : "1"));
  signInBoxes_.push_back(texts);
  return signInHandler_ ? signInHandler_(texts, answer) : false;
}

void HeadlessUi::ErrorBox(const AnsiString& text, const AnsiString& caption) {
  events_.push_back("error box caption=" + caption + " text=" + text);
  ShowBox(ShownBox{ShownBox::Kind::Error, text, caption, 0});
}

void HeadlessUi::FatalBox(const AnsiString& text, const AnsiString& caption) {
  events_.push_back("fatal box caption=" + caption + " text=" + text);
  ShowBox(ShownBox{ShownBox::Kind::Fatal, text, caption, 0});
}

HeadlessUi& TheHeadlessUi() {
  static HeadlessUi ui;
  return ui;
}

}  // namespace fake_windows

UiBackend& Ui() {
  UiBackend* chosen = fake_windows::Chosen();
  return chosen ? *chosen : fake_windows::TheHeadlessUi();
}

void SetUi(UiBackend* backend) { fake_windows::Chosen() = backend; }
