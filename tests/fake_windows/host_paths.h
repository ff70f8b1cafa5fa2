// Windows paths (code page 932 bytes) on the host file system.
//
// Each drive letter that a test or program gives a host folder stands for that
// folder; a path on any other drive, a UNC path or a name that Windows would
// refuse maps to nothing and every file routine on it fails. Components are
// split only at real separators (a 0x5C trail byte of "ソ" is part of its
// character) and converted to UTF-8, so the host shows the names readably.
// Relative paths resolve against the emulated current directory, which this
// backend keeps as a Windows path because the host's own is never changed.
#pragma once

#include <string>
#include <vector>

namespace fake_windows {

// Drive letter (either case) to host folder; an empty folder removes the mapping.
void SetDriveRoot(char letter, const std::string& hostFolder);
void ClearDriveRoots();

// A full Windows path with "." and ".." taken out (".." stops at the root).
struct WindowsPath {
  char drive = 'C';                     // upper case
  std::vector<std::string> components;  // CP932, never empty strings
  bool trailingSeparator = false;       // "C:\x\" names the folder x and nothing else
  // "C:\a\b"; the root is "C:\".
  std::string Text() const;
};

// The emulated current directory as a full Windows path; "C:\" at start.
const std::string& EmulatedCurrentDir();
// Sets it without any check; the file routines check the folder first.
void SetEmulatedCurrentDir(const std::string& fullPath);

// Makes a path full against the current directory. False for an empty path,
// a UNC path and a name Windows would refuse (control characters, <>:"|?*,
// bytes that are not code page 932).
bool ResolveWindowsPath(const std::string& path, WindowsPath* resolved);

// The host path (UTF-8) of a resolved path; false when its drive has no folder.
// A path inside a folder the program holds maps through the descriptor it
// holds (/proc/self/fd/N/...), so that names are looked up in the very folder
// that was examined, whatever other host programs put at its name since: on
// Windows no one could, while it is held.
bool HostPathOf(const WindowsPath& path, std::string* hostPath);
// Both steps at once.
bool MapToHostPath(const std::string& windowsPath, std::string* hostPath);

// Conversions through the C library's "CP932" character set; false when a byte
// sequence has no counterpart (a lone lead byte, an unassigned code, ...).
bool Cp932ToUtf8(const std::string& cp932, std::string* utf8);
bool Utf8ToCp932(const std::string& utf8, std::string* cp932);

// Paths inside folder map through fd from now on; until UnmapHeldFolder.
void MapHeldFolder(const WindowsPath& folder, int fd);
void UnmapHeldFolder(int fd);

// No drive folders, no held folders, current directory "C:\".
void ResetHostPaths();

}  // namespace fake_windows
