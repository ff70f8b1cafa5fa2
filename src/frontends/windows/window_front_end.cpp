#include "frontends/windows/window_front_end.h"

#include "frontends/windows/unit1.h"
#include "frontends/windows/unit2.h"
#include "platform/app.h"
#include "texts.h"

void WindowFrontEnd::ShowStatus(const AnsiString& text, Repaint when) {
  Form1->Label1->SetCaption(text);
  if (when == Repaint::kNow) Form1->Repaint();
}

void WindowFrontEnd::RefreshPicture() { Form1->Image1->Refresh(); }

void WindowFrontEnd::ShowMainWindow(bool shown) { Form1->SetVisible(shown); }

void WindowFrontEnd::Offer(Command command, bool offered) {
  switch (command) {
    case Command::kUpdate:
      Form1->Button3->SetVisible(offered);
      break;
    case Command::kLaunch:
      Form1->Button1->SetVisible(offered);
      break;
    case Command::kClose:
      Form1->Button2->SetVisible(offered);
      break;
  }
}

void WindowFrontEnd::BeginProgress() { Form2->Show(); }

void WindowFrontEnd::ShowProgress(int32_t percent) { Form2->ProgressBar1->SetPosition(percent); }

void WindowFrontEnd::EndProgress() {
  Form2->Close();
  Form2->ProgressBar1->SetPosition(0);
}

void WindowFrontEnd::Tell(Notice, const AnsiString& text, const AnsiString& caption) {
  Application->MessageBox(text, caption, MB_OK);
}

void WindowFrontEnd::ShowError(const AnsiString& text) { Application->ShowException(Exception(text)); }

// The warning comes back after every OK until the product is closed.
bool WindowFrontEnd::AskToCloseProduct(const AnsiString& text, const AnsiString& caption) {
  Application->MessageBox(text, caption, MB_OK);
  return true;
}

bool WindowFrontEnd::AskProxySignIn(const ProxySignInQuestion& question, ProxySignInAnswer* answer) {
  SignInBoxTexts texts;
  texts.caption = kProxySignInCaption;
  texts.text = FormatMessage1(kProxySignInPrompt, question.proxy);
  if (!question.realm.empty()) texts.text += AnsiString("\r\n") + kProxyRealmPrefix + question.realm;
  if (question.refused) texts.text = AnsiString(kProxySignInRefused) + "\r\n\r\n" + texts.text;
  texts.userLabel = kProxyUserLabel;
  texts.passwordLabel = kProxyPasswordLabel;
  if (question.canRemember) texts.rememberLabel = kProxyRememberLabel;
  texts.okCaption = kOkCaption;
  texts.cancelCaption = kCancelCaption;
  SignInBoxAnswer given;
  if (!Application->SignInBox(texts, &given)) return false;
  answer->user = given.user;
  answer->password = given.password;
  answer->remember = question.canRemember && given.remember;
  return true;
}

void WindowFrontEnd::PumpMessages() { Application->ProcessMessages(); }

void WindowFrontEnd::CloseMainWindow() { Form1->Close(); }
