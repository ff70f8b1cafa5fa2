// The text calls of the 9x family: the ANSI functions, with the code page 932
// bytes as they are.
#include <vector>

#include "platform/cp932.h"
#include "platform/win32/program_start.h"
#include "platform/win32/sized_text.h"
#include "platform/win32/text_calls.h"

namespace {

bool RegisterClassAnsi(const char* className, WNDPROC procedure, HINSTANCE instance, UINT style,
                       HCURSOR cursor, HBRUSH background) {
  WNDCLASSEXA cls{};
  cls.cbSize = sizeof cls;
  cls.style = style;
  cls.lpfnWndProc = procedure;
  cls.hInstance = instance;
  cls.hCursor = cursor;
  cls.hbrBackground = background;
  cls.lpszClassName = className;
  return RegisterClassExA(&cls) != 0;
}

HWND CreateWindowAnsi(DWORD exStyle, const char* className, const std::string& text, DWORD style,
                      int x, int y, int width, int height, HWND parent, HMENU menu,
                      HINSTANCE instance, void* parameter) {
  return CreateWindowExA(exStyle, className, text.c_str(), style, x, y, width, height, parent, menu,
                         instance, parameter);
}

bool SetWindowTextAnsi(HWND window, const std::string& text) {
  return SetWindowTextA(window, text.c_str()) != FALSE;
}

int MessageBoxAnsi(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

void DrawTextAnsi(HDC dc, const std::string& text, RECT* area, UINT format) {
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), area, format);
}

HFONT CreateFontAnsi(int height, BYTE charset, const std::string& face) {
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

int CALLBACK NoteFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one match is enough
}

bool FontFaceExistsAnsi(const std::string& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTA query{};
  query.lfCharSet = DEFAULT_CHARSET;
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &query, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// GetDiskFreeSpaceExA came with Windows 95 OSR2 and is looked up; the first
// Windows 95 has only GetDiskFreeSpaceA, which takes the drive's root and
// counts at most 2 GB, enough to tell whether an update fits.
bool DiskFreeBytesAnsi(const std::string& folder, uint64_t* bytes) {
  using FreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto freeSpaceEx = reinterpret_cast<FreeSpaceEx>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "GetDiskFreeSpaceExA") : nullptr));
  if (freeSpaceEx) {
    ULARGE_INTEGER available{};
    if (!freeSpaceEx(folder.c_str(), &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
  }
  if (folder.size() < 3 || folder[1] != ':' || folder[2] != '\\') return false;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(folder.substr(0, 3).c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    return false;
  *bytes = uint64_t{sectorsPerCluster} * bytesPerSector * freeClusters;
  return true;
}

bool MoveFileAnsi(const std::string& from, const std::string& to) {
  return MoveFileA(from.c_str(), to.c_str()) != FALSE;
}

bool CreateDirectoryAnsi(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool RemoveDirectoryAnsi(const std::string& path) { return RemoveDirectoryA(path.c_str()) != FALSE; }

bool DeleteFileAnsi(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

DWORD GetFileAttributesAnsi(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool SetFileAttributesAnsi(const std::string& path, DWORD attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

HANDLE CreateFileAnsi(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// A folder that ends in "表" (95 5C) ends in a trail byte, not a separator.
bool ListFolderAnsi(const std::string& folder, std::vector<std::string>* names) {
  std::string pattern = folder;
  if (!pattern.empty() && FindLastCp932Backslash(pattern) != pattern.size() - 1 && pattern.back() != '/')
    pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    names->clear();  // a drive's root without a single entry
    return true;
  }
  std::vector<std::string> listed;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") listed.push_back(name);
  } while (FindNextFileA(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (complete) names->swap(listed);
  return complete;
}

bool GetCurrentDirectoryAnsi(std::string* path) {
  return ReadSizedText<char>([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); },
                             path);
}

bool SetCurrentDirectoryAnsi(const std::string& path) {
  return SetCurrentDirectoryA(path.c_str()) != FALSE;
}

bool GetEnvironmentAnsi(const std::string& name, std::string* value) {
  auto fill = [&name](char* buffer, DWORD size) {
    return GetEnvironmentVariableA(name.c_str(), buffer, size);
  };
  if (ReadSizedText<char>(fill, value)) return true;
  if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  value->clear();  // set, but unreadable: taken as empty
  return true;
}

// WinExec takes no program apart from its command line, and with blanks in
// the path it would try each prefix of it as a program: CreateProcessA, as
// the wide table does.
UINT StartProgramAnsi(const std::string& program, const std::string& commandLine, int show) {
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return StartFailure(GetLastError());
  return StartedProgram(&process);
}

std::string ModuleFileNameAnsi() {
  return ReadCutText<char>(
      [](char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); });
}

std::string CommandLineAnsi() {
  const char* line = GetCommandLineA();
  return line ? std::string(line) : std::string();
}

INT_PTR DialogBoxAnsi(HWND owner, const DLGTEMPLATE* dialog, DLGPROC procedure, LPARAM parameter) {
  return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialog, owner, procedure, parameter);
}

// The 9x family's ANSI code page is the system's: 932 on the Japanese
// systems the program's texts are written for.
std::string WindowTextAnsi(HWND window) {
  const int length = GetWindowTextLengthA(window);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), length + 1)));
  return text;
}

}  // namespace

const TextCalls& AnsiTextCalls() {
  static const TextCalls calls{
      &RegisterClassAnsi,       &CreateWindowAnsi,        &DefWindowProcA,
      &GetMessageA,             &PeekMessageA,            &DispatchMessageA,
      &SetWindowTextAnsi,       &MessageBoxAnsi,          &DrawTextAnsi,
      &CreateFontAnsi,          &FontFaceExistsAnsi,      &MoveFileAnsi,
      &CreateDirectoryAnsi,     &RemoveDirectoryAnsi,
      &DeleteFileAnsi,          &GetFileAttributesAnsi,   &SetFileAttributesAnsi,
      &CreateFileAnsi,          &ListFolderAnsi,
      &GetCurrentDirectoryAnsi, &SetCurrentDirectoryAnsi,
      &DiskFreeBytesAnsi,       &GetEnvironmentAnsi,      &StartProgramAnsi,
      &ModuleFileNameAnsi,      &CommandLineAnsi,
      &DialogBoxAnsi,           &WindowTextAnsi};
  return calls;
}
