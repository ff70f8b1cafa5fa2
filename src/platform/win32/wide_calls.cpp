// The text calls of the NT family: the wide functions, looked up once in the
// system's libraries (the 9x family lacks them, so importing them would keep
// the program from loading there), with code page 932 converted to UTF-16
// and back at each call.
#include <vector>

#include "platform/win32/entry_points.h"
#include "platform/win32/program_start.h"
#include "platform/win32/sized_text.h"
#include "platform/win32/text_calls.h"
#include "platform/win32/wide_text.h"

namespace {

// The wide entry points; decltype names their types without importing them.
struct WideEntryPoints {
  decltype(&::RegisterClassExW) registerClassEx;
  decltype(&::CreateWindowExW) createWindowEx;
  decltype(&::DefWindowProcW) defWindowProc;
  decltype(&::GetMessageW) getMessage;
  decltype(&::PeekMessageW) peekMessage;
  decltype(&::DispatchMessageW) dispatchMessage;
  decltype(&::SetWindowTextW) setWindowText;
  decltype(&::MessageBoxW) messageBox;
  decltype(&::DrawTextW) drawText;
  decltype(&::CreateFontW) createFont;
  decltype(&::EnumFontFamiliesExW) enumFontFamiliesEx;
  decltype(&::MoveFileW) moveFile;
  decltype(&::CreateDirectoryW) createDirectory;
  decltype(&::RemoveDirectoryW) removeDirectory;
  decltype(&::DeleteFileW) deleteFile;
  decltype(&::GetFileAttributesW) getFileAttributes;
  decltype(&::SetFileAttributesW) setFileAttributes;
  decltype(&::CreateFileW) createFile;
  decltype(&::FindFirstFileW) findFirstFile;
  decltype(&::FindNextFileW) findNextFile;
  decltype(&::GetCurrentDirectoryW) getCurrentDirectory;
  decltype(&::SetCurrentDirectoryW) setCurrentDirectory;
  decltype(&::GetDiskFreeSpaceExW) getDiskFreeSpaceEx;
  decltype(&::GetEnvironmentVariableW) getEnvironmentVariable;
  decltype(&::CreateProcessW) createProcess;
  decltype(&::GetModuleFileNameW) getModuleFileName;
  decltype(&::GetShortPathNameW) getShortPathName;
  decltype(&::GetCommandLineW) getCommandLine;
  decltype(&::DialogBoxIndirectParamW) dialogBoxIndirectParam;
  decltype(&::GetWindowTextW) getWindowText;
  decltype(&::GetWindowTextLengthW) getWindowTextLength;
};

// Null when any entry point is missing. The three libraries are imported by
// the program, so they are loaded already.
const WideEntryPoints* LoadWideEntryPoints() {
  static WideEntryPoints points;
  HMODULE user = GetModuleHandleA("user32.dll");
  HMODULE gdi = GetModuleHandleA("gdi32.dll");
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  bool all = ResolveEntryPoint(user, "RegisterClassExW", &points.registerClassEx) &
             ResolveEntryPoint(user, "CreateWindowExW", &points.createWindowEx) &
             ResolveEntryPoint(user, "DefWindowProcW", &points.defWindowProc) &
             ResolveEntryPoint(user, "GetMessageW", &points.getMessage) &
             ResolveEntryPoint(user, "PeekMessageW", &points.peekMessage) &
             ResolveEntryPoint(user, "DispatchMessageW", &points.dispatchMessage) &
             ResolveEntryPoint(user, "SetWindowTextW", &points.setWindowText) &
             ResolveEntryPoint(user, "MessageBoxW", &points.messageBox) &
             ResolveEntryPoint(user, "DialogBoxIndirectParamW", &points.dialogBoxIndirectParam) &
             ResolveEntryPoint(user, "GetWindowTextW", &points.getWindowText) &
             ResolveEntryPoint(user, "GetWindowTextLengthW", &points.getWindowTextLength) &
             ResolveEntryPoint(user, "DrawTextW", &points.drawText) &
             ResolveEntryPoint(gdi, "CreateFontW", &points.createFont) &
             ResolveEntryPoint(gdi, "EnumFontFamiliesExW", &points.enumFontFamiliesEx) &
             ResolveEntryPoint(kernel, "MoveFileW", &points.moveFile) &
             ResolveEntryPoint(kernel, "CreateDirectoryW", &points.createDirectory) &
             ResolveEntryPoint(kernel, "RemoveDirectoryW", &points.removeDirectory) &
             ResolveEntryPoint(kernel, "DeleteFileW", &points.deleteFile) &
             ResolveEntryPoint(kernel, "GetFileAttributesW", &points.getFileAttributes) &
             ResolveEntryPoint(kernel, "SetFileAttributesW", &points.setFileAttributes) &
             ResolveEntryPoint(kernel, "CreateFileW", &points.createFile) &
             ResolveEntryPoint(kernel, "FindFirstFileW", &points.findFirstFile) &
             ResolveEntryPoint(kernel, "FindNextFileW", &points.findNextFile) &
             ResolveEntryPoint(kernel, "GetCurrentDirectoryW", &points.getCurrentDirectory) &
             ResolveEntryPoint(kernel, "SetCurrentDirectoryW", &points.setCurrentDirectory) &
             ResolveEntryPoint(kernel, "GetDiskFreeSpaceExW", &points.getDiskFreeSpaceEx) &
             ResolveEntryPoint(kernel, "GetEnvironmentVariableW", &points.getEnvironmentVariable) &
             ResolveEntryPoint(kernel, "CreateProcessW", &points.createProcess) &
             ResolveEntryPoint(kernel, "GetModuleFileNameW", &points.getModuleFileName) &
             ResolveEntryPoint(kernel, "GetShortPathNameW", &points.getShortPathName) &
             ResolveEntryPoint(kernel, "GetCommandLineW", &points.getCommandLine);
  return all ? &points : nullptr;
}

const WideEntryPoints* EntryPointsOrNull() {
  static const WideEntryPoints* points = LoadWideEntryPoints();
  return points;
}

// Only reached through the wide table, which exists only with all of them.
const WideEntryPoints& W() { return *EntryPointsOrNull(); }

// A system path in code page 932. A name with a character that code page 932
// cannot hold is taken by its short (8.3) form, which the file calls accept
// as well; failing that, the nearest text, whose "?" then fails the calls
// that use it instead of naming another file.
std::string Cp932Path(const std::wstring& path) {
  std::string text;
  if (Cp932FromWide(path, &text)) return text;
  std::wstring shortPath;
  if (ReadSizedText<wchar_t>(
          [&path](wchar_t* buffer, DWORD size) {
            return W().getShortPathName(path.c_str(), buffer, size);
          },
          &shortPath) &&
      Cp932FromWide(shortPath, &text))
    return text;
  return NearestCp932(path);
}

bool RegisterClassWide(const char* className, WNDPROC procedure, HINSTANCE instance, UINT style,
                       HCURSOR cursor, HBRUSH background) {
  std::wstring name(className, className + std::char_traits<char>::length(className));  // ASCII
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = style;
  cls.lpfnWndProc = procedure;
  cls.hInstance = instance;
  cls.hCursor = cursor;
  cls.hbrBackground = background;
  cls.lpszClassName = name.c_str();
  return W().registerClassEx(&cls) != 0;
}

HWND CreateWindowWide(DWORD exStyle, const char* className, const std::string& text, DWORD style,
                      int x, int y, int width, int height, HWND parent, HMENU menu,
                      HINSTANCE instance, void* parameter) {
  std::wstring name(className, className + std::char_traits<char>::length(className));  // ASCII
  return W().createWindowEx(exStyle, name.c_str(), WideFromCp932(text).c_str(), style, x, y, width,
                            height, parent, menu, instance, parameter);
}

LRESULT WINAPI DefWindowProcWide(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return W().defWindowProc(window, message, wParam, lParam);
}

BOOL WINAPI GetMessageWide(MSG* message, HWND window, UINT first, UINT last) {
  return W().getMessage(message, window, first, last);
}

BOOL WINAPI PeekMessageWide(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  return W().peekMessage(message, window, first, last, remove);
}

LRESULT WINAPI DispatchMessageWide(const MSG* message) { return W().dispatchMessage(message); }

bool SetWindowTextWide(HWND window, const std::string& text) {
  return W().setWindowText(window, WideFromCp932(text).c_str()) != FALSE;
}

int MessageBoxWide(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  return W().messageBox(owner, WideFromCp932(text).c_str(), WideFromCp932(caption).c_str(), flags);
}

void DrawTextWide(HDC dc, const std::string& text, RECT* area, UINT format) {
  std::wstring wide = WideFromCp932(text);
  W().drawText(dc, wide.c_str(), static_cast<int>(wide.size()), area, format);
}

HFONT CreateFontWide(int height, BYTE charset, const std::string& face) {
  return W().createFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, WideFromCp932(face).c_str());
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one match is enough
}

bool FontFaceExistsWide(const std::string& face) {
  std::wstring wide = WideFromCp932(face);
  if (wide.empty() || wide.size() >= LF_FACESIZE) return false;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  wide.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  W().enumFontFamiliesEx(screen, &query, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

bool MoveFileWide(const std::string& from, const std::string& to) {
  std::wstring wideFrom, wideTo;
  if (!WideFromCp932Exact(from, &wideFrom) || !WideFromCp932Exact(to, &wideTo)) return false;
  return W().moveFile(wideFrom.c_str(), wideTo.c_str()) != FALSE;
}

bool CreateDirectoryWide(const std::string& path) {
  std::wstring wide;
  return WideFromCp932Exact(path, &wide) && W().createDirectory(wide.c_str(), nullptr) != FALSE;
}

bool RemoveDirectoryWide(const std::string& path) {
  std::wstring wide;
  return WideFromCp932Exact(path, &wide) && W().removeDirectory(wide.c_str()) != FALSE;
}

bool DeleteFileWide(const std::string& path) {
  std::wstring wide;
  return WideFromCp932Exact(path, &wide) && W().deleteFile(wide.c_str()) != FALSE;
}

DWORD GetFileAttributesWide(const std::string& path) {
  std::wstring wide;
  if (!WideFromCp932Exact(path, &wide)) return INVALID_FILE_ATTRIBUTES;
  return W().getFileAttributes(wide.c_str());
}

bool SetFileAttributesWide(const std::string& path, DWORD attributes) {
  std::wstring wide;
  return WideFromCp932Exact(path, &wide) && W().setFileAttributes(wide.c_str(), attributes) != FALSE;
}

HANDLE CreateFileWide(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  std::wstring wide;
  if (!WideFromCp932Exact(path, &wide)) return INVALID_HANDLE_VALUE;
  return W().createFile(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool ListFolderWide(const std::string& folder, std::vector<std::string>* names) {
  std::wstring pattern;
  if (!WideFromCp932Exact(folder, &pattern)) return false;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = W().findFirstFile(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    names->clear();  // a drive's root without a single entry
    return true;
  }
  std::vector<std::string> listed;
  do {
    const std::wstring name = found.cFileName;
    std::string text;
    if (name != L"." && name != L".." && Cp932FromWide(name, &text)) listed.push_back(text);
  } while (W().findNextFile(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (complete) names->swap(listed);
  return complete;
}

bool GetCurrentDirectoryWide(std::string* path) {
  std::wstring wide;
  if (!ReadSizedText<wchar_t>(
          [](wchar_t* buffer, DWORD size) { return W().getCurrentDirectory(size, buffer); }, &wide))
    return false;
  *path = Cp932Path(wide);
  return true;
}

bool SetCurrentDirectoryWide(const std::string& path) {
  std::wstring wide;
  return WideFromCp932Exact(path, &wide) && W().setCurrentDirectory(wide.c_str()) != FALSE;
}

bool DiskFreeBytesWide(const std::string& folder, uint64_t* bytes) {
  std::wstring wide;
  ULARGE_INTEGER available{};
  if (!WideFromCp932Exact(folder, &wide) || !W().getDiskFreeSpaceEx(wide.c_str(), &available, nullptr, nullptr))
    return false;
  *bytes = available.QuadPart;
  return true;
}

bool GetEnvironmentWide(const std::string& name, std::string* value) {
  std::wstring wideName, wide;
  if (!WideFromCp932Exact(name, &wideName)) return false;
  auto fill = [&wideName](wchar_t* buffer, DWORD size) {
    return W().getEnvironmentVariable(wideName.c_str(), buffer, size);
  };
  if (ReadSizedText<wchar_t>(fill, &wide)) {
    // Environment values here are folders (TEMP): taken as paths.
    *value = Cp932Path(wide);
    return true;
  }
  if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  value->clear();  // set, but unreadable: taken as empty
  return true;
}

// CreateProcessW with the program named apart from its command line: the
// system starts exactly that file and never tries the command line's
// prefixes ("C:\Program", "C:\Program Files\Dur", ...) as programs.
UINT StartProgramWide(const std::string& program, const std::string& commandLine, int show) {
  std::wstring wideProgram, wide;
  if (!WideFromCp932Exact(program, &wideProgram) || !WideFromCp932Exact(commandLine, &wide))
    return ERROR_FILE_NOT_FOUND;
  std::vector<wchar_t> buffer(wide.begin(), wide.end());
  buffer.push_back(L'\0');  // CreateProcessW may write into the command line
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION process{};
  if (!W().createProcess(wideProgram.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process))
    return StartFailure(GetLastError());
  return StartedProgram(&process);
}

std::string ModuleFileNameWide() {
  std::wstring wide = ReadCutText<wchar_t>(
      [](wchar_t* buffer, DWORD size) { return W().getModuleFileName(nullptr, buffer, size); });
  return wide.empty() ? std::string() : Cp932Path(wide);
}

// A character code page 932 cannot hold (a log path in another script) comes
// out as "?", which no file name takes: the call that uses it fails rather
// than name another file.
std::string CommandLineWide() {
  const wchar_t* line = W().getCommandLine();
  if (!line) return std::string();
  std::string text;
  return Cp932FromWide(line, &text) ? text : NearestCp932(line);
}

INT_PTR DialogBoxWide(HWND owner, const DLGTEMPLATE* dialog, DLGPROC procedure, LPARAM parameter) {
  return W().dialogBoxIndirectParam(GetModuleHandleA(nullptr), dialog, owner, procedure, parameter);
}

std::string WindowTextWide(HWND window) {
  const int length = W().getWindowTextLength(window);
  if (length <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  wide.resize(static_cast<size_t>(W().getWindowText(window, wide.data(), length + 1)));
  return NearestCp932(wide);
}

}  // namespace

const TextCalls* WideTextCalls() {
  static const TextCalls calls{
      &RegisterClassWide,       &CreateWindowWide,        &DefWindowProcWide,
      &GetMessageWide,          &PeekMessageWide,         &DispatchMessageWide,
      &SetWindowTextWide,       &MessageBoxWide,          &DrawTextWide,
      &CreateFontWide,          &FontFaceExistsWide,      &MoveFileWide,
      &CreateDirectoryWide,     &RemoveDirectoryWide,
      &DeleteFileWide,          &GetFileAttributesWide,   &SetFileAttributesWide,
      &CreateFileWide,          &ListFolderWide,
      &GetCurrentDirectoryWide, &SetCurrentDirectoryWide,
      &DiskFreeBytesWide,       &GetEnvironmentWide,      &StartProgramWide,
      &ModuleFileNameWide,      &CommandLineWide,
      &DialogBoxWide,           &WindowTextWide};
  return EntryPointsOrNull() ? &calls : nullptr;
}
