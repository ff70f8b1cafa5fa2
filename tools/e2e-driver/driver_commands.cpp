#include "driver_commands.h"

#include <windows.h>

#include <cstdio>

#include "button_search.h"
#include "text_io.h"
#include "window_lookup.h"

namespace qmdriver {

namespace {

constexpr DWORD kDefaultTimeoutMs = 10000;
// After posting a click, give the program a moment to react before the next
// call looks at the screen. Posting (not sending) keeps the driver free when
// the click opens a modal box.
constexpr DWORD kAfterClickMs = 200;
constexpr DWORD kBoxCloseTimeoutMs = 5000;

std::string Hex(HWND window) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
  return buffer;
}

// Optional timeout argument in milliseconds; false when it is not a number.
bool TimeoutArg(const Args& args, size_t index, DWORD& timeoutMs) {
  timeoutMs = kDefaultTimeoutMs;
  if (args.size() <= index) return true;
  const std::wstring& text = args[index];
  if (text.empty() || text.size() > 9) return false;
  DWORD value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<DWORD>(c - L'0');
  }
  timeoutMs = value;
  return true;
}

bool Usage(const char* text) {
  PrintError(std::string("usage: qmdriver ") + text);
  return false;
}

bool HasStyle(LONG_PTR style, LONG_PTR bit) { return (style & bit) == bit; }

// A top-level window with this caption, visible ones first, so that a dump
// can also report a window the program keeps hidden.
HWND FindAnyWindow(const std::wstring& caption) {
  if (HWND visible = FindVisibleWindow(caption)) return visible;
  return FindWindowW(nullptr, caption.c_str());
}

void PrintControl(const std::string& prefix, HWND top, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&rect), 2);
  LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  PrintValue(prefix + "hwnd", Hex(control));
  PrintValue(prefix + "class", ToUtf8(ClassName(control)));
  PrintValue(prefix + "id", GetDlgCtrlID(control));
  PrintValue(prefix + "text", ToUtf8(WindowText(control)));
  PrintValue(prefix + "visible", HasStyle(style, WS_VISIBLE) ? 1 : 0);
  PrintValue(prefix + "enabled", HasStyle(style, WS_DISABLED) ? 0 : 1);
  PrintValue(prefix + "x", rect.left);
  PrintValue(prefix + "y", rect.top);
  PrintValue(prefix + "width", rect.right - rect.left);
  PrintValue(prefix + "height", rect.bottom - rect.top);
}

// Keyboard focus and active window of the thread that owns `window`. The
// GUI thread information is readable across processes; attaching the input
// queues is the fallback when it reports no focus.
void PrintFocus(HWND window) {
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND focus = nullptr;
  HWND active = nullptr;
  if (GetGUIThreadInfo(thread, &info)) {
    focus = info.hwndFocus;
    active = info.hwndActive;
  }
  if (focus == nullptr) {
    DWORD self = GetCurrentThreadId();
    if (AttachThreadInput(self, thread, TRUE)) {
      focus = GetFocus();
      if (active == nullptr) active = GetActiveWindow();
      AttachThreadInput(self, thread, FALSE);
    }
  }
  PrintValue("focus.hwnd", Hex(focus));
  PrintValue("focus.class", focus ? ToUtf8(ClassName(focus)) : std::string());
  PrintValue("focus.id", focus ? GetDlgCtrlID(focus) : 0);
  PrintValue("focus.text", focus ? ToUtf8(WindowText(focus)) : std::string());
  PrintValue("active.hwnd", Hex(active));
  PrintValue("active.caption", active ? ToUtf8(WindowText(active)) : std::string());
  HWND foreground = GetForegroundWindow();
  PrintValue("foreground.caption", foreground ? ToUtf8(WindowText(foreground)) : std::string());
}

}  // namespace

int WaitWindow(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.empty() || !TimeoutArg(args, 1, timeoutMs)) {
    Usage("wait-window <caption> [timeout-ms]");
    return kExitUsage;
  }
  HWND window = PollFor([&] { return FindVisibleWindow(args[0]); }, timeoutMs);
  if (!window) {
    PrintError("no visible window \"" + ToUtf8(args[0]) + "\"");
    return kExitNotFound;
  }
  PrintValue("hwnd", Hex(window));
  return kExitOk;
}

int Dump(const Args& args) {
  if (args.size() != 1) {
    Usage("dump <caption>");
    return kExitUsage;
  }
  HWND window = FindAnyWindow(args[0]);
  if (!window) {
    PrintError("no window \"" + ToUtf8(args[0]) + "\"");
    return kExitNotFound;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  PrintValue("hwnd", Hex(window));
  PrintValue("caption", ToUtf8(WindowText(window)));
  PrintValue("class", ToUtf8(ClassName(window)));
  PrintValue("pid", pid);
  PrintValue("visible", IsWindowVisible(window) ? 1 : 0);
  PrintValue("enabled", IsWindowEnabled(window) ? 1 : 0);
  PrintValue("outer.x", outer.left);
  PrintValue("outer.y", outer.top);
  PrintValue("outer.width", outer.right - outer.left);
  PrintValue("outer.height", outer.bottom - outer.top);
  PrintValue("client.width", client.right - client.left);
  PrintValue("client.height", client.bottom - client.top);
  PrintValue("style.caption", HasStyle(style, WS_CAPTION) ? 1 : 0);
  PrintValue("style.sysmenu", HasStyle(style, WS_SYSMENU) ? 1 : 0);
  PrintValue("style.thickframe", HasStyle(style, WS_THICKFRAME) ? 1 : 0);
  PrintValue("style.minimizebox", HasStyle(style, WS_MINIMIZEBOX) ? 1 : 0);
  PrintValue("style.maximizebox", HasStyle(style, WS_MAXIMIZEBOX) ? 1 : 0);
  std::vector<HWND> children = Descendants(window);
  PrintValue("children", static_cast<long long>(children.size()));
  for (size_t i = 0; i < children.size(); ++i) {
    PrintControl("child." + std::to_string(i) + ".", window, children[i]);
  }
  PrintFocus(window);
  return kExitOk;
}

int Click(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.size() < 2 || !TimeoutArg(args, 2, timeoutMs)) {
    Usage("click <window-caption> <button-text> [timeout-ms]");
    return kExitUsage;
  }
  HWND button = AwaitClickableButton(args[0], args[1], timeoutMs);
  if (!button) return kExitNotFound;
  PostMessageW(button, BM_CLICK, 0, 0);
  Sleep(kAfterClickMs);
  PrintValue("clicked", Hex(button));
  return kExitOk;
}

int WaitButton(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.size() < 2 || !TimeoutArg(args, 2, timeoutMs)) {
    Usage("wait-button <window-caption> <button-text> [timeout-ms]");
    return kExitUsage;
  }
  HWND button = AwaitClickableButton(args[0], args[1], timeoutMs);
  if (!button) return kExitNotFound;
  PrintValue("hwnd", Hex(button));
  return kExitOk;
}

int WaitBox(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.empty() || !TimeoutArg(args, 1, timeoutMs)) {
    Usage("wait-box <caption> [timeout-ms]");
    return kExitUsage;
  }
  HWND box = PollFor([&] { return FindMessageBox(args[0]); }, timeoutMs);
  if (!box) {
    PrintError("no message box \"" + ToUtf8(args[0]) + "\"");
    return kExitNotFound;
  }
  PrintValue("hwnd", Hex(box));
  PrintValue("text", ToUtf8(MessageBoxText(box)));
  int buttons = 0;
  for (HWND child : Descendants(box)) {
    if (ClassName(child) == L"Button" && IsWindowVisible(child)) {
      PrintValue("button." + std::to_string(buttons++) + ".text", ToUtf8(WindowText(child)));
    }
  }
  PrintValue("buttons", buttons);
  return kExitOk;
}

int PressBox(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.empty() || !TimeoutArg(args, 1, timeoutMs)) {
    Usage("press-box <caption> [timeout-ms]");
    return kExitUsage;
  }
  HWND box = PollFor([&] { return FindMessageBox(args[0]); }, timeoutMs);
  HWND ok = box ? MessageBoxOkButton(box) : nullptr;
  if (!ok) {
    PrintError("no message box \"" + ToUtf8(args[0]) + "\" with an OK button");
    return kExitNotFound;
  }
  PostMessageW(ok, BM_CLICK, 0, 0);
  HWND stillShown = PollFor(
      [&]() -> HWND { return IsWindow(box) && IsWindowVisible(box) ? nullptr : box; },
      kBoxCloseTimeoutMs);
  if (!stillShown) {
    PrintError("message box \"" + ToUtf8(args[0]) + "\" did not close");
    return kExitNotFound;
  }
  PrintValue("pressed", Hex(ok));
  return kExitOk;
}

int Type(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.size() < 3 || !TimeoutArg(args, 3, timeoutMs)) {
    Usage("type <box-caption> <field-index> <text> [timeout-ms]");
    return kExitUsage;
  }
  const int index = _wtoi(args[1].c_str());
  HWND box = PollFor([&] { return FindMessageBox(args[0]); }, timeoutMs);
  HWND field = nullptr;
  int seen = 0;
  for (HWND child : box ? Descendants(box) : std::vector<HWND>()) {
    if (lstrcmpiW(ClassName(child).c_str(), L"Edit") == 0 && seen++ == index) {
      field = child;
      break;
    }
  }
  if (!field) {
    PrintError("no edit field " + ToUtf8(args[1]) + " in the box \"" + ToUtf8(args[0]) + "\"");
    return kExitNotFound;
  }
  for (wchar_t c : args[2]) PostMessageW(field, WM_CHAR, c, 1);
  Sleep(kAfterClickMs);
  PrintValue("typed", static_cast<int>(args[2].size()));
  return kExitOk;
}

int WaitGone(const Args& args) {
  DWORD timeoutMs = 0;
  if (args.empty() || !TimeoutArg(args, 1, timeoutMs)) {
    Usage("wait-gone <caption> [timeout-ms]");
    return kExitUsage;
  }
  // PollFor waits for a non-null result; here the result is "gone".
  HWND gone = PollFor(
      [&]() -> HWND {
        return FindVisibleWindow(args[0]) ? nullptr : reinterpret_cast<HWND>(1);
      },
      timeoutMs);
  if (!gone) {
    PrintError("window \"" + ToUtf8(args[0]) + "\" is still visible");
    return kExitNotFound;
  }
  PrintValue("gone", 1);
  return kExitOk;
}

int ListWindows(const Args& args) {
  if (!args.empty()) {
    Usage("list");
    return kExitUsage;
  }
  std::vector<HWND> windows = VisibleTopLevelWindows();
  PrintValue("windows", static_cast<long long>(windows.size()));
  for (size_t i = 0; i < windows.size(); ++i) {
    DWORD pid = 0;
    GetWindowThreadProcessId(windows[i], &pid);
    std::string prefix = "window." + std::to_string(i) + ".";
    PrintValue(prefix + "hwnd", Hex(windows[i]));
    PrintValue(prefix + "class", ToUtf8(ClassName(windows[i])));
    PrintValue(prefix + "pid", pid);
    PrintValue(prefix + "caption", ToUtf8(WindowText(windows[i])));
  }
  return kExitOk;
}

int SystemMetric(const Args& args) {
  // The metrics a test needs to relate a window's outer size to its client
  // area: caption height and the height of a fixed dialog frame's edge.
  struct Metric {
    const wchar_t* name;
    int index;
  };
  static constexpr Metric kMetrics[] = {{L"caption", SM_CYCAPTION}, {L"dlgframe", SM_CYDLGFRAME}};
  if (args.size() == 1) {
    for (const Metric& metric : kMetrics) {
      if (args[0] == metric.name) {
        PrintLine(std::to_string(GetSystemMetrics(metric.index)));
        return kExitOk;
      }
    }
  }
  Usage("system-metric caption|dlgframe");
  return kExitUsage;
}

int CodePage(const Args& args) {
  if (!args.empty()) {
    Usage("code-page");
    return kExitUsage;
  }
  PrintLine("ansi=" + std::to_string(GetACP()));
  return kExitOk;
}

}  // namespace qmdriver
