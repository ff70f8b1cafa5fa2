// watch: follows a window through a whole update from outside. The updater
// blocks its own thread for seconds at a time (pauses between file
// operations), so nothing here sends it a message: texts are read from the
// system's stored window text, which answers even while the owner sleeps.
#include <windows.h>

#include <string>
#include <vector>

#include "driver_commands.h"
#include "text_io.h"
#include "window_lookup.h"

namespace qmdriver {

namespace {

constexpr DWORD kPollMs = 20;
// Texts change seconds apart; a label that changes on every look is taken
// as the last look saw it.
constexpr int kLooksForOneText = 5;

std::wstring StoredText(HWND window) {
  wchar_t buffer[1024] = {};
  int copied = InternalGetWindowText(window, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
  return std::wstring(buffer, copied > 0 ? static_cast<size_t>(copied) : 0);
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

// Any top-level window with this caption, shown or hidden.
HWND FindTopLevel(const std::wstring& caption) {
  std::vector<HWND> windows;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (StoredText(window) == caption) return window;
  }
  return nullptr;
}

bool VisibleTopLevel(const std::wstring& caption) {
  std::vector<HWND> windows;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (IsWindowVisible(window) && StoredText(window) == caption) return true;
  }
  return false;
}

// The child whose top-left corner lies at (x, y) of the window's client area.
HWND ChildAt(HWND top, int x, int y) {
  for (HWND child : Descendants(top)) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.left == x && rect.top == y) return child;
  }
  return nullptr;
}

bool IntArg(const std::wstring& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  return true;
}

}  // namespace

int Watch(const Args& args) {
  int x = 0, y = 0, timeoutMs = 0;
  if (args.size() < 5 || !IntArg(args[1], x) || !IntArg(args[2], y) || !IntArg(args[3], timeoutMs)) {
    PrintError("usage: qmdriver watch <caption> <x> <y> <timeout-ms> <until-text> [other-caption ...]");
    return kExitUsage;
  }
  const std::wstring& caption = args[0];
  const std::wstring& until = args[4];
  const std::vector<std::wstring> others(args.begin() + 5, args.end());
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);

  HWND top = PollFor([&] { return FindTopLevel(caption); }, static_cast<DWORD>(timeoutMs));
  HWND label = top ? ChildAt(top, x, y) : nullptr;
  if (!label) {
    PrintError("no window \"" + ToUtf8(caption) + "\" with a control at " + std::to_string(x) + "," +
               std::to_string(y));
    return kExitNotFound;
  }

  // Every change is printed the moment it is seen, one line each, so the
  // calling script can follow the output file while the update runs; an
  // "ms" line before the changes tells when they were seen.
  const ULONGLONG start = GetTickCount64();
  std::wstring lastText;
  int lastVisible = -1;
  std::vector<int> othersShown(others.size(), -1);
  bool first = true;
  for (;;) {
    // The windows' states are read while the label holds the text they are
    // reported with: the label read before and after them alike. Read in
    // one order only, a window hidden and a text set just after it could
    // pair the new text with the state from before the hide.
    std::wstring text = StoredText(label);
    int visible = 0;
    std::vector<int> shown(others.size());
    for (int look = 0; look < kLooksForOneText; ++look) {
      visible = IsWindowVisible(top) ? 1 : 0;
      for (size_t i = 0; i < others.size(); ++i) shown[i] = VisibleTopLevel(others[i]) ? 1 : 0;
      const std::wstring after = StoredText(label);
      if (after == text) break;
      text = after;
    }
    // Checked after the reads, since a label destroyed before or during
    // them reads as empty: a window is destroyed after its controls, so a
    // label gone while the window still exists means the window is going,
    // not a new text.
    if (!IsWindow(top) || !IsWindow(label)) {
      PrintValue("ms", static_cast<long long>(GetTickCount64() - start));
      PrintValue("gone", 1);
      return kExitOk;
    }
    if (visible != lastVisible || shown != othersShown || first || text != lastText) {
      PrintValue("ms", static_cast<long long>(GetTickCount64() - start));
    }
    if (visible != lastVisible) PrintValue("visible", visible);
    lastVisible = visible;
    for (size_t i = 0; i < others.size(); ++i) {
      if (shown[i] != othersShown[i]) PrintValue(shown[i] ? "shown" : "hidden", ToUtf8(others[i]));
    }
    othersShown = shown;
    if (first || text != lastText) PrintValue("text", ToUtf8(text));
    lastText = text;
    first = false;
    if (!until.empty() && text == until) return kExitOk;
    if (GetTickCount64() >= deadline) {
      PrintError("timed out watching \"" + ToUtf8(caption) + "\"");
      return kExitNotFound;
    }
    Sleep(kPollMs);
  }
}

}  // namespace qmdriver
