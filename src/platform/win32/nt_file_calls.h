// The NT family's own file calls, from ntdll, which every system of that
// family has (NT 3.1 on) and which are looked up at run time, as the 9x
// family has none of them: a file named and deleted through its handle, and
// a folder created and opened in one step, so that it is held from the
// moment it exists. Only for the NT family.
#pragma once

#include <string>

#include "platform/win32/windows_headers.h"

// The system's own name of a Windows path ("\??\C:\..." for a drive,
// "\??\UNC\server\share\..." on the network), made whole and normalised as
// every Win32 file call does it (the current folder, "." and "..", trailing
// dots and blanks, device names).
bool NtPathOf(const std::string& path, std::wstring* ntPath);

// Gives the open file the name ntPath; never replaces what has that name.
// The handle needs the right to delete.
bool RenameThroughHandle(HANDLE handle, const std::wstring& ntPath);

// Marks the open file or empty folder for deletion when its last handle
// closes; fails for a read-only file and a folder that is not empty. The
// handle needs the right to delete.
bool DeleteThroughHandle(HANDLE handle);

// Creates a folder where nothing has the name (not even a link, which is not
// followed), with the security descriptor given (null: the one it inherits),
// and returns it open with the access and sharing given;
// INVALID_HANDLE_VALUE when it cannot.
HANDLE CreateFolderOpen(const std::wstring& ntPath, PSECURITY_DESCRIPTOR security, ACCESS_MASK access,
                        ULONG share);
