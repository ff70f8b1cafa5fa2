// The application object: title, window creation, the message loop, modal
// message boxes and the error box. The backend behind it (ui_backend.h) is a
// real window system or a headless one for tests.
#pragma once

#include <memory>
#include <vector>

#include "platform/bytes.h"
#include "platform/forms.h"
#include "platform/ui_backend.h"

constexpr unsigned MB_OK = 0x0;
constexpr int IDOK = 1;

class TApplication {
 public:
  void Initialize();
  // The title is the text of the taskbar button and the error box's caption.
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title);

  // Creates a window, runs its OnCreate (errors go to the error box), and makes
  // the first created window the main window once its creation is over.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    Adopt(std::move(form));
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main window, then takes and dispatches messages until a quit
  // request is taken. Errors leaving a handler go to the error box.
  void Run();
  void ProcessMessages();
  void Terminate();  // posts a quit request
  bool Terminated() const { return terminated_; }

  // Modal box owned by the application: the program's windows are disabled
  // while it is shown. Returns the button pressed.
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
  // The sign-in box, modal like the message box; false when cancelled.
  bool SignInBox(const SignInBoxTexts& texts, SignInBoxAnswer* answer);
  // The error box: the error's message, the title as caption.
  void ShowException(const Exception& error);

  // Windows are destroyed at program end, in reverse creation order.
  void DestroyForms();
  const std::vector<TForm*>& Forms() const { return forms_; }

 private:
  template <class ShowBox>
  auto Modal(const ShowBox& show);
  void Adopt(std::unique_ptr<TForm> form);
  std::vector<std::unique_ptr<TForm>> owned_;
  std::vector<TForm*> forms_;
  TForm* mainForm_ = nullptr;
  AnsiString title_;
  bool terminated_ = false;
};

extern TApplication* Application;

// Posts a quit request to the message loop of this thread.
void PostQuitMessage(int exitCode);

// The run-time library's fatal error report at entry: its box, then exit code 1.
// Returns the exit code to hand back from the entry.
int ReportFatalError(const Exception& error);
