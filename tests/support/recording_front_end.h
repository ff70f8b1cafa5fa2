// The front end of the tests that drive the update engine: it shows nothing
// and records every call in order, keeps what a window would show now, and
// answers the one question as the test says. A run of the engine with it is
// a run of the updater without its windows, step for step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/front_end.h"

namespace qmtest {

// A message the engine gave a person.
struct Told {
  enum class Kind { kTell, kError, kAsk };
  Kind kind;
  std::optional<Notice> notice;  // what a kTell tells
  AnsiString text;
  AnsiString caption;  // none for an error
};

class RecordingFrontEnd : public FrontEnd {
 public:
  void ShowStatus(const AnsiString& text, Repaint when) override;
  void RefreshPicture() override;
  void ShowMainWindow(bool shown) override;
  void Offer(Command command, bool offered) override;
  void BeginProgress() override;
  void ShowProgress(int32_t percent) override;
  void EndProgress() override;
  void Tell(Notice notice, const AnsiString& text, const AnsiString& caption) override;
  void ShowError(const AnsiString& text) override;
  bool AskToCloseProduct(const AnsiString& text, const AnsiString& caption) override;
  // Recorded as "sign-in <proxy> refused=<0|1>"; answered by the test's
  // function, or cancelled.
  bool AskProxySignIn(const ProxySignInQuestion& question, ProxySignInAnswer* answer) override;
  void AnswerProxySignIn(std::function<bool(const ProxySignInQuestion&, ProxySignInAnswer*)> answer) {
    answerSignIn_ = std::move(answer);
  }
  void PumpMessages() override;
  void CloseMainWindow() override;

  // Every call in order, one entry each:
  //   "status <text>"  "status later <text>"  "picture"  "messages"
  //   "main window shown"  "main window hidden"
  //   "offer update|launch|close"  "withdraw update|launch|close"
  //   "progress shown"  "progress <percent>"  "progress hidden"
  //   "tell <caption>"  "error <text>"  "ask <caption>"  "close"
  //   "sign-in <proxy> refused=<0|1>"
  const std::vector<std::string>& Calls() const { return calls_; }
  // Forgets the calls and messages so far, keeping what a window shows.
  void ClearCalls();
  size_t CountOf(const std::string& call) const;
  // The messages, in order; as "caption|text", an error as "error|text".
  const std::vector<Told>& Messages() const { return messages_; }
  std::vector<std::string> Boxes() const;

  // What a window would show now.
  const AnsiString& Status() const { return status_; }
  // Every status text, in order, with whether it was to be seen at once.
  const std::vector<std::pair<AnsiString, Repaint>>& Statuses() const { return statuses_; }
  bool MainWindowShown() const { return mainWindowShown_; }
  bool Offered(Command command) const { return offered_.count(command) > 0; }
  bool ProgressShown() const { return progressShown_; }
  int32_t ProgressPercent() const { return progressPercent_; }
  // The main window closed: the program ends.
  bool Closed() const { return closed_; }

  // The main window shown once start-up is done, unless it closed: what the
  // program's message loop does; no call of the engine.
  void OpenMainWindow();
  // Answers each request to close the running product; by default a person
  // closes it and answers yes, as at the window's warning.
  void AnswerCloseRequests(std::function<bool()> answer) { answerClose_ = std::move(answer); }
  // Hears every call as it is recorded (a gate of a test's server, a timeline).
  void OnCall(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }

 private:
  void Record(std::string call);

  std::vector<std::string> calls_;
  std::vector<Told> messages_;
  AnsiString status_;
  std::vector<std::pair<AnsiString, Repaint>> statuses_;
  bool mainWindowShown_ = false;  // created hidden, offering Update and Close
  std::set<Command> offered_{Command::kUpdate, Command::kClose};
  bool progressShown_ = false;
  int32_t progressPercent_ = 0;
  bool closed_ = false;
  int closeRequests_ = 0;
  std::function<bool()> answerClose_;
  std::function<bool(const ProxySignInQuestion&, ProxySignInAnswer*)> answerSignIn_;
  std::function<void(const std::string&)> listener_;
};

}  // namespace qmtest
