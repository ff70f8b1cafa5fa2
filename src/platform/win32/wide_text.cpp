// Conversion with the system's code page 932 tables.
#include "platform/win32/wide_text.h"

#include "platform/win32/windows_headers.h"

namespace {
constexpr UINT kCp932 = 932;
}

std::wstring WideFromCp932(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = static_cast<int>(text.size());
  UINT page = kCp932;
  int needed = MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) {
    // A system without the code page 932 tables: the ANSI code page is the
    // best remaining guess.
    page = CP_ACP;
    needed = MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(page, 0, text.data(), length, &wide[0], needed);
  return wide;
}
