// Held folders. On the NT family a held folder is open, as itself (never
// through a link), and shared for reading and writing inside but not for
// deletion: while the program holds it, no other program can rename, move
// or delete it, so nothing can be put in its place. The 9x family opens no
// folders and has no rights on files, so there a held folder is only its
// name, checked to be a folder when it is taken: nothing stops another
// program from swapping it.
#include "platform/win32/file_entries.h"
#include "platform/win32/file_handles.h"
#include "platform/win32/nt_file_calls.h"
#include "platform/win32/private_folder_security.h"
#include "platform/win32/system_family.h"
#include "platform/win32/text_calls.h"

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

HeldFolder* HeldByName(const std::string& path) {
  const DWORD attributes = SystemTextCalls().getFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  return new HeldFolder{INVALID_HANDLE_VALUE, path};
}

}  // namespace

// Held without the right to delete: holding it would refuse every other
// open of the folder that does not share deletion (a second hold, a program
// whose current folder it is).
HeldFolder* HoldFolder(const std::string& path) {
  if (RunsOnWin9xFamily()) return HeldByName(path);
  HANDLE handle = OpenName(path, kFolderAccess, kFolderSharing, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!Examine(handle, &info) || IsReparsePoint(info) || !IsFolder(info)) {
    CloseHandle(handle);
    return nullptr;
  }
  return new HeldFolder{handle, path};
}

// On the NT family the folder is created and opened in one step (as
// CreateDirectory and then CreateFile could not: between the two another
// program with rights on the folder above could put its own folder or a
// link in its place), with its rights from the start.
HeldFolder* CreatePrivateFolder(const std::string& path) {
  if (RunsOnWin9xFamily()) {
    if (!SystemTextCalls().createDirectory(path)) return nullptr;
    HeldFolder* held = HeldByName(path);
    if (!held) SystemTextCalls().removeDirectory(path);
    return held;
  }
  const PrivateFolderSecurity security;
  std::wstring ntPath;
  if (!security.Usable() || !NtPathOf(path, &ntPath)) return nullptr;
  HANDLE handle = CreateFolderOpen(ntPath, security.Descriptor(), kFolderAccess, kFolderSharing);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return new HeldFolder{handle, path};
}

// The folder is removed by its name once let go, through a handle of its
// own and only where the name is still an empty plain folder: whatever may
// take the name in between (a link, another folder with files) stays, and an
// empty folder put there instead is all that could go.
bool ReleaseFolder(HeldFolder* folder, bool remove) {
  if (folder->handle != INVALID_HANDLE_VALUE) CloseHandle(folder->handle);
  const bool removed = !remove || RemoveEmptyFolder(folder->path);
  delete folder;
  return removed;
}
