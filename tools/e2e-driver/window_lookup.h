// Finding the program's windows from outside, the way a user sees them: a
// visible top-level window by its caption, a message box by its caption, a
// button by its text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qmdriver {

// Text of any window, also one of another process (WM_GETTEXT is marshalled
// by the system; a hung owner falls back to the stored window text).
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// Visible top-level windows, in z-order.
std::vector<HWND> VisibleTopLevelWindows();
// Every top-level window, shown or hidden, in z-order.
std::vector<HWND> AllTopLevelWindows();

// The first visible top-level window with exactly this caption, or nullptr.
HWND FindVisibleWindow(const std::wstring& caption);
// Like FindVisibleWindow, restricted to dialog boxes (class "#32770").
HWND FindMessageBox(const std::wstring& caption);

// All descendants of a window (children, their children, ...).
std::vector<HWND> Descendants(HWND parent);

// A visible, enabled button among the descendants whose text is exactly
// `text`, or nullptr.
HWND FindButton(HWND parent, const std::wstring& text);

// A button a user could click: visible and enabled, with exactly this text,
// in a visible and enabled top-level window with exactly this caption (any
// of them, when more than one has it); nullptr when there is none.
HWND FindClickableButton(const std::wstring& caption, const std::wstring& text);

// The message text of a message box: its static control with the id used
// for the text (0xFFFF), else the first static control holding text.
std::wstring MessageBoxText(HWND box);

// The button that dismisses a box with only an OK button: id IDOK, else the
// first visible button.
HWND MessageBoxOkButton(HWND box);

// Polls `found` every 50 ms until it gives a window or `timeoutMs` passes.
// A timeout of 0 checks exactly once.
template <class Finder>
HWND PollFor(Finder found, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (HWND window = found()) return window;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(50);
  }
}

}  // namespace qmdriver
