// The window-system side of the portable windows: one peer per form and per
// control, reached through their peerData, and the operations the backend
// object performs on them.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windows_headers.h"

struct ControlPeer {
  TControl* control = nullptr;
  HWND hwnd = nullptr;
  int id = 0;
  std::string text;         // text last given to the window (code page 932)
  HFONT ownFont = nullptr;  // labels have their own font
  HBITMAP picture = nullptr;
  int pictureWidth = 0, pictureHeight = 0;
  int rangeMin = 0, rangeMax = 0, position = 0;  // progress bars, as last applied
};

struct FormPeer {
  TForm* form = nullptr;
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  HICON bigIcon = nullptr, smallIcon = nullptr;
  HWND savedFocus = nullptr;          // the focused control when the window was left
  std::vector<ControlPeer*> controls;  // in the order of TForm::Controls(), bottom first
};

inline FormPeer* PeerOf(const TForm& form) { return static_cast<FormPeer*>(form.peerData); }
inline ControlPeer* PeerOf(const TControl& control) {
  return static_cast<ControlPeer*>(control.peerData);
}

// Control windows (control_windows.cpp).
void RegisterControlClasses(HINSTANCE instance);
ControlPeer* CreateControlWindow(FormPeer& form, TControl& control, int index);
void DestroyControlPeer(ControlPeer* peer);
void SyncControlWindow(FormPeer& form, ControlPeer& peer);
void LayoutAlignedControls(FormPeer& form);
RECT ControlBounds(const FormPeer& form, const TControl& control);

// Form windows (form_windows.cpp).
void RegisterFormClass(HINSTANCE instance);
void CreateFormWindow(TForm& form, HWND owner);
void DestroyFormWindow(TForm& form);
void ShowFormWindow(TForm& form);
void ApplyFormSize(TForm& form);
FormPeer* FormPeerOfWindow(HWND hwnd);  // nullptr when not one of the program's forms
bool AnyFormVisible();
HWND LastActiveFormWindow();
// Keyboard navigation between the buttons of a form; true when the key was used.
bool TranslateFormKey(const MSG& message);
