#include "support/recording_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qmtest {
namespace {

const char* NameOf(Command command) {
  switch (command) {
    case Command::kUpdate:
      return "update";
    case Command::kLaunch:
      return "launch";
    case Command::kClose:
      return "close";
  }
  return "?";
}

// A product that is never let go would have the engine ask for ever: a test
// that forgets to release it fails here instead of hanging.
constexpr int kMostCloseRequests = 1000;

}  // namespace

void RecordingFrontEnd::Record(std::string call) {
  calls_.push_back(call);
  if (listener_) listener_(calls_.back());
}

void RecordingFrontEnd::ShowStatus(const AnsiString& text, Repaint when) {
  status_ = text;
  statuses_.emplace_back(text, when);
  Record((when == Repaint::kNow ? "status " : "status later ") + text);
}

void RecordingFrontEnd::RefreshPicture() { Record("picture"); }

void RecordingFrontEnd::ShowMainWindow(bool shown) {
  mainWindowShown_ = shown;
  Record(shown ? "main window shown" : "main window hidden");
}

void RecordingFrontEnd::Offer(Command command, bool offered) {
  if (offered) {
    offered_.insert(command);
  } else {
    offered_.erase(command);
  }
  Record(std::string(offered ? "offer " : "withdraw ") + NameOf(command));
}

void RecordingFrontEnd::BeginProgress() {
  progressShown_ = true;
  Record("progress shown");
}

void RecordingFrontEnd::ShowProgress(int32_t percent) {
  progressPercent_ = percent;
  Record("progress " + std::to_string(percent));
}

void RecordingFrontEnd::EndProgress() {
  progressShown_ = false;
  Record("progress hidden");
}

void RecordingFrontEnd::Tell(Notice notice, const AnsiString& text, const AnsiString& caption) {
  messages_.push_back(Told{Told::Kind::kTell, notice, text, caption});
  Record("tell " + caption);
}

void RecordingFrontEnd::ShowError(const AnsiString& text) {
  messages_.push_back(Told{Told::Kind::kError, std::nullopt, text, AnsiString()});
  Record("error " + text);
}

bool RecordingFrontEnd::AskToCloseProduct(const AnsiString& text, const AnsiString& caption) {
  messages_.push_back(Told{Told::Kind::kAsk, std::nullopt, text, caption});
  Record("ask " + caption);
  if (++closeRequests_ > kMostCloseRequests) {
    ADD_FAILURE() << "asked " << kMostCloseRequests << " times to close the product: the test never lets it go";
    return false;
  }
  return answerClose_ ? answerClose_() : true;
}

bool RecordingFrontEnd::AskProxySignIn(const ProxySignInQuestion& question, ProxySignInAnswer* answer) {
  Record("sign-in " + question.proxy + " refused=" + (question.refused ? "1" : "0"));
  return answerSignIn_ ? answerSignIn_(question, answer) : false;
}

void RecordingFrontEnd::PumpMessages() { Record("messages"); }

void RecordingFrontEnd::CloseMainWindow() {
  mainWindowShown_ = false;
  closed_ = true;
  Record("close");
}

void RecordingFrontEnd::ClearCalls() {
  calls_.clear();
  messages_.clear();
  statuses_.clear();
}

size_t RecordingFrontEnd::CountOf(const std::string& call) const {
  return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
}

std::vector<std::string> RecordingFrontEnd::Boxes() const {
  std::vector<std::string> boxes;
  for (const Told& told : messages_)
    boxes.push_back((told.kind == Told::Kind::kError ? AnsiString("error") : told.caption) + "|" + told.text);
  return boxes;
}

void RecordingFrontEnd::OpenMainWindow() {
  if (!closed_) mainWindowShown_ = true;
}

}  // namespace qmtest
