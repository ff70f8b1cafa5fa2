// The backend's calls that take text, in one table chosen once, at first use,
// for the system that runs the program. Texts are code page 932 bytes, as
// everywhere in the program:
// - on the NT family they are converted to UTF-16 with code page 932 itself
//   (never the system's ANSI code page, which may be 1252) and handed to the
//   wide functions, which only this family has and which are therefore
//   looked up at run time rather than imported;
// - on the 9x family they go to the ANSI functions unchanged: a 9x system
//   that runs this product uses code page 932, so the bytes mean the same.
// Window classes registered through the table are wide windows on the NT
// family and ANSI windows on the 9x family, so their procedures, the message
// loop and DefWindowProc must come from the same table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/windows_headers.h"

// The system's arrow cursor and application icon, for the ANSI loaders (the
// system headers' IDC_ARROW and IDI_APPLICATION are wide in this build).
inline const char* const kArrowCursor = MAKEINTRESOURCEA(32512);
inline const char* const kApplicationIcon = MAKEINTRESOURCEA(32512);

struct TextCalls {
  // Windows. Class names are ASCII.
  bool (*registerClass)(const char* className, WNDPROC procedure, HINSTANCE instance, UINT style,
                        HCURSOR cursor, HBRUSH background);
  HWND (*createWindow)(DWORD exStyle, const char* className, const std::string& text, DWORD style,
                       int x, int y, int width, int height, HWND parent, HMENU menu,
                       HINSTANCE instance, void* parameter);
  LRESULT(WINAPI* defWindowProc)(HWND, UINT, WPARAM, LPARAM);
  BOOL(WINAPI* getMessage)(MSG*, HWND, UINT, UINT);
  BOOL(WINAPI* peekMessage)(MSG*, HWND, UINT, UINT, UINT);
  LRESULT(WINAPI* dispatchMessage)(const MSG*);
  bool (*setWindowText)(HWND window, const std::string& text);
  int (*messageBox)(HWND owner, const std::string& text, const std::string& caption, UINT flags);
  void (*drawText)(HDC dc, const std::string& text, RECT* area, UINT format);
  HFONT (*createFont)(int height, BYTE charset, const std::string& face);
  bool (*fontFaceExists)(const std::string& face);

  // Files. A name that is not valid code page 932 fails the call.
  // Renames without replacing: fails when the new name exists.
  bool (*moveFile)(const std::string& from, const std::string& to);
  bool (*createDirectory)(const std::string& path);
  // Removes an empty folder, or a folder link itself (never what it leads to).
  bool (*removeDirectory)(const std::string& path);
  bool (*deleteFile)(const std::string& path);
  DWORD (*getFileAttributes)(const std::string& path);  // INVALID_FILE_ATTRIBUTES on failure
  bool (*setFileAttributes)(const std::string& path, DWORD attributes);
  // CreateFile's flags and attributes as given: the caller leaves out what
  // its family of systems does not know.
  HANDLE (*createFile)(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  // Every name in the folder but "." and "..", files and folders alike;
  // false when the folder cannot be read. A name that code page 932 cannot
  // hold is left out: no name the program makes is one of them.
  bool (*listFolder)(const std::string& folder, std::vector<std::string>* names);
  bool (*getCurrentDirectory)(std::string* path);
  bool (*setCurrentDirectory)(const std::string& path);
  // The bytes the caller may still write on the drive that holds the folder.
  bool (*diskFreeBytes)(const std::string& folder, uint64_t* bytes);

  // The process.
  // False when the variable is not set; a set but empty variable is "".
  bool (*getEnvironment)(const std::string& name, std::string* value);
  // Starts the program file named, handing it the command line as it is
  // (the system never looks for the program in the command line), shown as
  // asked, and returns once it waits for input or after 30 seconds, with
  // WinExec's results (above 31: started).
  UINT (*startProgram)(const std::string& program, const std::string& commandLine, int show);
  // The program file's full path; empty when the system cannot tell.
  std::string (*moduleFileName)();
  // The program's command line, its name first, as the system hands it.
  std::string (*commandLine)();

  // Dialogs. A modal dialog from a template in memory (its texts are UTF-16
  // in either family); the dialog's result, or -1 when it could not be made.
  INT_PTR (*dialogBox)(HWND owner, const DLGTEMPLATE* dialog, DLGPROC procedure, LPARAM parameter);
  // A control's text in code page 932 (what it cannot hold becomes "?").
  std::string (*windowText)(HWND window);
};

// The table for this system, chosen at the first call.
const TextCalls& SystemTextCalls();

// The two tables (wide_calls.cpp, ansi_calls.cpp). The wide one is null when
// a wide function it needs cannot be found.
const TextCalls* WideTextCalls();
const TextCalls& AnsiTextCalls();
