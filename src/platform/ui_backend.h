// What a window system must provide to the portable window objects. One
// implementation per backend: win32 (real windows) and headless (tests).
#pragma once

#include "platform/bytes.h"
#include "platform/forms.h"

// A modal box that asks for a name and a password, in the program's words.
struct SignInBoxTexts {
  AnsiString caption;
  AnsiString text;
  AnsiString userLabel;
  AnsiString passwordLabel;
  AnsiString rememberLabel;  // empty: remembering is not offered
  AnsiString okCaption;
  AnsiString cancelCaption;
};

struct SignInBoxAnswer {
  AnsiString user;
  AnsiString password;
  bool remember = false;
};

class UiBackend {
 public:
  virtual ~UiBackend() = default;
  virtual void Initialize(const AnsiString& title) = 0;
  virtual void SetTitle(const AnsiString& title) = 0;
  // A window and its controls have been created (hidden); mirror them.
  virtual void FormCreated(TForm& form) = 0;
  virtual void FormDestroyed(TForm& form) = 0;
  virtual void FormVisibilityChanged(TForm& form) = 0;
  virtual void FormEnabledChanged(TForm& form) = 0;
  virtual void FormBoundsChanged(TForm& form) = 0;
  virtual void FormRepaint(TForm& form) = 0;
  virtual void ControlChanged(TControl& control) = 0;  // text, visibility, position
  virtual void ControlRepaint(TControl& control) = 0;
  // Takes and dispatches messages until a quit request is taken.
  virtual void RunMessageLoop() = 0;
  // Dispatches what is pending, then returns.
  virtual void ProcessMessages() = 0;
  virtual void PostQuit(int exitCode) = 0;
  // Modal box with an OK button and no icon; returns the button pressed.
  virtual int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) = 0;
  // The sign-in box; false when it was cancelled or could not be shown.
  virtual bool SignInBox(const SignInBoxTexts& texts, SignInBoxAnswer* answer) = 0;
  // Modal box with the error icon, used for uncaught errors.
  virtual void ErrorBox(const AnsiString& text, const AnsiString& caption) = 0;
  // The run-time library's fatal box, shown before any window exists.
  virtual void FatalBox(const AnsiString& text, const AnsiString& caption) = 0;
};

// The backend in force; chosen by the build, replaceable by tests.
UiBackend& Ui();
void SetUi(UiBackend* backend);
