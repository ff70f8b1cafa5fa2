#include "button_search.h"

#include <algorithm>

#include "text_io.h"
#include "window_lookup.h"

namespace qmdriver {

namespace {

std::string Flags(HWND window) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  std::string flags = IsWindowVisible(window) ? "visible" : "not-visible";
  flags += (style & WS_VISIBLE) ? " own-visible" : " own-hidden";
  flags += IsWindowEnabled(window) ? " enabled" : " disabled";
  return flags;
}

// A window's text and how long it took to read: the owner answers WM_GETTEXT
// itself, so a busy owner shows here.
std::string TimedText(HWND window) {
  const ULONGLONG start = GetTickCount64();
  const std::string text = ToUtf8(WindowText(window));
  return "\"" + EscapeForLine(text) + "\" (" + std::to_string(GetTickCount64() - start) + " ms)";
}

void ReportMissingButton(const std::wstring& caption, const std::wstring& text, unsigned polls,
                         ULONGLONG slowestPollMs, ULONGLONG totalMs) {
  PrintError("no clickable button \"" + ToUtf8(text) + "\" in \"" + ToUtf8(caption) + "\" after " +
             std::to_string(polls) + " searches in " + std::to_string(totalMs) + " ms, the slowest " +
             std::to_string(slowestPollMs) + " ms");
  for (HWND window : AllTopLevelWindows()) {
    if (WindowText(window) != caption) continue;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    PrintError("  window " + std::to_string(reinterpret_cast<ULONG_PTR>(window)) + " of process " +
               std::to_string(pid) + ": " + Flags(window));
    for (HWND child : Descendants(window)) {
      if (lstrcmpiW(ClassName(child).c_str(), L"Button") != 0) continue;
      PrintError("    button " + TimedText(child) + ": " + Flags(child));
    }
  }
}

}  // namespace

HWND AwaitClickableButton(const std::wstring& caption, const std::wstring& text, DWORD timeoutMs) {
  unsigned polls = 0;
  ULONGLONG slowestPollMs = 0;
  const ULONGLONG start = GetTickCount64();
  HWND button = PollFor(
      [&] {
        const ULONGLONG pollStart = GetTickCount64();
        HWND found = FindClickableButton(caption, text);
        ++polls;
        slowestPollMs = std::max(slowestPollMs, GetTickCount64() - pollStart);
        return found;
      },
      timeoutMs);
  if (!button) ReportMissingButton(caption, text, polls, slowestPollMs, GetTickCount64() - start);
  return button;
}

}  // namespace qmdriver
