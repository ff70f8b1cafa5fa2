#include "text_io.h"

#include <windows.h>

namespace qmdriver {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

static std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

std::string EscapeForLine(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

static void WriteTo(DWORD which, const std::string& utf8) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide = FromUtf8(utf8);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  size_t offset = 0;
  while (offset < utf8.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, utf8.data() + offset, static_cast<DWORD>(utf8.size() - offset), &written,
                   nullptr) ||
        written == 0) {
      return;
    }
    offset += written;
  }
}

void Print(const std::string& utf8) { WriteTo(STD_OUTPUT_HANDLE, utf8); }

void PrintLine(const std::string& utf8) { Print(utf8 + "\n"); }

void PrintValue(const std::string& key, const std::string& utf8Value) {
  PrintLine(key + "=" + EscapeForLine(utf8Value));
}

void PrintValue(const std::string& key, long long value) {
  PrintLine(key + "=" + std::to_string(value));
}

void PrintError(const std::string& utf8) { WriteTo(STD_ERROR_HANDLE, "qmdriver: " + utf8 + "\n"); }

}  // namespace qmdriver
