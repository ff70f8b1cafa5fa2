#include "window_lookup.h"

namespace qmdriver {

namespace {

constexpr UINT kGetTextTimeoutMs = 2000;
constexpr int kMessageBoxTextId = 0xFFFF;

BOOL CALLBACK CollectVisible(HWND window, LPARAM param) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectAll(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

bool IsButtonClass(HWND window) { return lstrcmpiW(ClassName(window).c_str(), L"Button") == 0; }

bool IsStaticClass(HWND window) { return lstrcmpiW(ClassName(window).c_str(), L"Static") == 0; }

}  // namespace

std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kGetTextTimeoutMs,
                          &length)) {
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                            SMTO_ABORTIFHUNG, kGetTextTimeoutMs, &copied)) {
      text.resize(copied < text.size() ? copied : text.size() - 1);
      return text;
    }
  }
  wchar_t buffer[1024] = {};
  int copied = GetWindowTextW(window, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
  return std::wstring(buffer, copied > 0 ? static_cast<size_t>(copied) : 0);
}

std::wstring ClassName(HWND window) {
  wchar_t buffer[256] = {};
  int length = GetClassNameW(window, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
  return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<HWND> VisibleTopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> AllTopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectAll, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND FindVisibleWindow(const std::wstring& caption) {
  for (HWND window : VisibleTopLevelWindows()) {
    if (WindowText(window) == caption) return window;
  }
  return nullptr;
}

HWND FindMessageBox(const std::wstring& caption) {
  for (HWND window : VisibleTopLevelWindows()) {
    if (ClassName(window) == L"#32770" && WindowText(window) == caption) return window;
  }
  return nullptr;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(parent, CollectAll, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND FindButton(HWND parent, const std::wstring& text) {
  for (HWND child : Descendants(parent)) {
    if (IsButtonClass(child) && IsWindowVisible(child) && IsWindowEnabled(child) &&
        WindowText(child) == text) {
      return child;
    }
  }
  return nullptr;
}

HWND FindClickableButton(const std::wstring& caption, const std::wstring& text) {
  for (HWND window : VisibleTopLevelWindows()) {
    if (!IsWindowEnabled(window) || WindowText(window) != caption) continue;
    if (HWND button = FindButton(window, text)) return button;
  }
  return nullptr;
}

std::wstring MessageBoxText(HWND box) {
  if (HWND text = GetDlgItem(box, kMessageBoxTextId)) return WindowText(text);
  for (HWND child : Descendants(box)) {
    if (IsStaticClass(child)) {
      std::wstring text = WindowText(child);
      if (!text.empty()) return text;
    }
  }
  return {};
}

HWND MessageBoxOkButton(HWND box) {
  HWND ok = GetDlgItem(box, IDOK);
  if (ok && IsWindowVisible(ok)) return ok;
  for (HWND child : Descendants(box)) {
    if (IsButtonClass(child) && IsWindowVisible(child)) return child;
  }
  return nullptr;
}

}  // namespace qmdriver
