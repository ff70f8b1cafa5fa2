#include "platform/app.h"

#include <cstdio>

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

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  // The box is modal to the whole program: its windows take no input meanwhile.
  std::vector<TForm*> disabled;
  for (TForm* form : forms_) {
    if (form->Visible() && form->Enabled()) {
      form->SetEnabled(false);
      disabled.push_back(form);
    }
  }
  int result = Ui().MessageBox(text, caption, flags);
  for (TForm* form : disabled) form->SetEnabled(true);
  return result;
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

int ReportFatalError(const Exception& error) {
  uintptr_t address = 0;
#if defined(__GNUC__)
  address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
#endif
  char where[64];
  std::snprintf(where, sizeof where, "%08llX", static_cast<unsigned long long>(address));
  AnsiString text = AnsiString("Exception ") + error.ClassName() + " in module quillmoor.exe at " +
                    where + ".\r\n" + error.Message + ".";
  Ui().FatalBox(text, kFatalCaption);
  return 1;
}
