// A front end that shows nothing and asks no one: for measurements of the
// engine alone. It keeps the last text it was told, so that a run that went
// wrong can say why; the product is never waited for.
#pragma once

#include "shell/front_end.h"

class NullFrontEnd : public FrontEnd {
 public:
  void ShowStatus(const AnsiString&, Repaint) override {}
  void RefreshPicture() override {}
  void ShowMainWindow(bool) override {}
  void Offer(Command, bool) override {}
  void BeginProgress() override {}
  void ShowProgress(int32_t) override {}
  void EndProgress() override {}
  void Tell(Notice, const AnsiString& text, const AnsiString&) override { lastText = text; }
  void ShowError(const AnsiString& text) override { lastText = text; }
  bool AskToCloseProduct(const AnsiString& text, const AnsiString&) override {
    lastText = text;
    return false;
  }
  bool AskProxySignIn(const ProxySignInQuestion&, ProxySignInAnswer*) override { return false; }
  void PumpMessages() override {}
  void CloseMainWindow() override { closed = true; }

  AnsiString lastText;
  bool closed = false;
};
