#include "platform/app.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp932.h"
#include "platform/system.h"

#include "platform/ui_backend.h"
#include "texts.h"

namespace {
TApplication theApplication;
}

TApplication* Application = &theApplication;

void TApplication::Initialize() {
  terminated_ = false;
  Ui().Initialize(title_);
}

void TApplication::SetTitle(const AnsiString& title) {
  title_ = title;
  Ui().SetTitle(title);
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  owned_.push_back(std::move(form));
  forms_.push_back(raw);
  Ui().FormCreated(*raw);
  if (raw->OnCreate) {
    // The window is created even when its creation handler fails.
    try {
      raw->OnCreate(raw);
    } catch (const Exception& error) {
      ShowException(error);
    } catch (const std::exception& error) {
      ShowException(Exception(error.what()));
    }
  }
  if (!mainForm_) mainForm_ = raw;
}

void TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  Ui().RunMessageLoop();
}

void TApplication::ProcessMessages() { Ui().ProcessMessages(); }

void TApplication::Terminate() {
  terminated_ = true;
  Ui().PostQuit(0);
}

// A box is modal to the whole program: its windows take no input meanwhile.
template <class ShowBox>
auto TApplication::Modal(const ShowBox& show) {
  std::vector<TForm*> disabled;
  for (TForm* form : forms_) {
    if (form->Visible() && form->Enabled()) {
      form->SetEnabled(false);
      disabled.push_back(form);
    }
  }
  auto result = show();
  for (TForm* form : disabled) form->SetEnabled(true);
  return result;
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  return Modal([&] { return Ui().MessageBox(text, caption, flags); });
}

bool TApplication::SignInBox(const SignInBoxTexts& texts, SignInBoxAnswer* answer) {
  return Modal([&] { return Ui().SignInBox(texts, answer); });
}

void TApplication::ShowException(const Exception& error) { Ui().ErrorBox(error.Message, title_); }

void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    Ui().FormDestroyed(*forms_.back());
    forms_.pop_back();
    owned_.pop_back();
  }
  mainForm_ = nullptr;
}

void PostQuitMessage(int exitCode) { Ui().PostQuit(exitCode); }

namespace {

// The file name part of the program's path: after the last real "\" (a 5C
// trail byte of a double-byte character is none) or "/", which is never a
// trail byte.
AnsiString ModuleName() {
  std::string path = System().moduleFileName();
  size_t backslash = FindLastCp932Backslash(path);
  size_t slash = path.rfind('/');
  size_t separator = backslash == std::string::npos ? slash
                     : slash == std::string::npos   ? backslash
                                                    : std::max(backslash, slash);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

int ReportFatalError(const Exception& error) {
  uintptr_t address = 0;
#if defined(__GNUC__)
  address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
#endif
  char where[64];
  std::snprintf(where, sizeof where, "%08llX", static_cast<unsigned long long>(address));
  AnsiString text = AnsiString("Exception ") + error.ClassName() + " in module " + ModuleName() + " at " +
                    where + ".\r\n" + error.Message + ".";
  Ui().FatalBox(text, kFatalCaption);
  return 1;
}
