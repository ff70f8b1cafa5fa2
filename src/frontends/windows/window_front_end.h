// The front end of the program's windows: what the engine shows and asks,
// mapped onto the main window (Form1: Label1, Image1, Button1..3), the
// progress window (Form2: ProgressBar1) and the application's message boxes.
#pragma once

#include "shell/front_end.h"

class WindowFrontEnd : public FrontEnd {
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
  bool AskProxySignIn(const ProxySignInQuestion& question, ProxySignInAnswer* answer) override;
  void PumpMessages() override;
  void CloseMainWindow() override;
};
