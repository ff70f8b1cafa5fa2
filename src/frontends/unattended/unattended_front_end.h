// The front end of the unattended mode: no window is created; everything the
// windows would show goes to the run's log, and what the run came to is kept
// for its exit code. The one question for a person, to close the running
// product, is answered by waiting: the update tries again each second until
// the product has let go of its file or the wait given by /wait is over.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/front_end.h"
#include "frontends/unattended/run_log.h"

class UnattendedFrontEnd : public FrontEnd {
 public:
  UnattendedFrontEnd(RunLog& log, uint32_t waitSeconds) : log_(log), waitSeconds_(waitSeconds) {}

  void ShowStatus(const AnsiString& text, Repaint when) override;
  void RefreshPicture() override {}
  void ShowMainWindow(bool) override {}
  void Offer(Command, bool) override {}
  void BeginProgress() override;
  void ShowProgress(int32_t percent) override;
  void EndProgress() override {}
  void Tell(Notice notice, const AnsiString& text, const AnsiString& caption) override;
  void ShowError(const AnsiString& text) override;
  bool AskToCloseProduct(const AnsiString& text, const AnsiString& caption) override;
  // No one is there to ask: only the logon or remembered credentials sign in.
  bool AskProxySignIn(const ProxySignInQuestion&, ProxySignInAnswer*) override { return false; }
  void PumpMessages() override {}
  void CloseMainWindow() override { closed_ = true; }

  // What the run came to so far.
  const std::optional<Notice>& LastNotice() const { return lastNotice_; }
  bool ResumeGivenUp() const { return resumeGivenUp_; }
  bool ErrorShown() const { return errorShown_; }
  bool ProductStillRunning() const { return productStillRunning_; }
  // The windows would be closing: the program ends.
  bool Closed() const { return closed_; }

 private:
  RunLog& log_;
  const uint32_t waitSeconds_;
  AnsiString status_;
  int32_t progressTenths_ = -1;  // the last tenth of the download logged
  std::optional<Notice> lastNotice_;
  bool resumeGivenUp_ = false;
  bool errorShown_ = false;
  bool productStillRunning_ = false;
  bool closed_ = false;
  std::optional<uint64_t> waitEndsMs_;  // once the product has been asked for
};
