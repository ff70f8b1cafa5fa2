// Held files named and deleted through their own handles on the NT family,
// so that what takes the new name, or is deleted, is the file the program
// holds, whatever has its former name by then. The 9x family can do neither
// with an open file: it lets the file go, renames or deletes it by name and,
// after a rename, opens it again as it was. That family has no users to
// tell apart, so any program could change the file anyway; what guards an
// update there is the check of every copy against what was decoded.
#include "platform/win32/file_entries.h"
#include "platform/win32/file_handles.h"
#include "platform/win32/nt_file_calls.h"
#include "platform/win32/system_family.h"
#include "platform/win32/text_calls.h"

namespace {

// A file the 9x family could not open again stays without a handle: every
// later call on it fails, and closing it reports the failure.
bool NameByName(HeldFile* file, const std::string& newPath) {
  if (file->handle != INVALID_HANDLE_VALUE) CloseHandle(file->handle);
  const bool moved = SystemTextCalls().moveFile(file->path, newPath);
  if (moved) file->path = newPath;
  file->handle = OpenName(file->path, file->access, file->share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  return moved && file->handle != INVALID_HANDLE_VALUE &&
         (!file->Writable() || FlushFileBuffers(file->handle) != FALSE);
}

}  // namespace

// Windows has no call that makes a folder's entry reach the disk; flushing
// the file is what it offers: on NTFS that writes the file's own record and
// the log up to the rename. A file held for reading alone cannot be flushed,
// and its rename then reaches the disk as the system's lazy writer does it.
bool NameHeldFile(HeldFile* file, const std::string& newPath) {
  if (RunsOnWin9xFamily()) return NameByName(file, newPath);
  std::wstring ntPath;
  if (!NtPathOf(newPath, &ntPath) || !RenameThroughHandle(file->handle, ntPath)) return false;
  file->path = newPath;
  return !file->Writable() || FlushFileBuffers(file->handle) != FALSE;
}

bool DeleteHeldFile(HeldFile* file) {
  bool deleted = false;
  if (RunsOnWin9xFamily()) {
    const bool closed = file->handle == INVALID_HANDLE_VALUE || CloseHandle(file->handle) != FALSE;
    deleted = SystemTextCalls().deleteFile(file->path) && closed;
  } else {
    deleted = DeleteThroughHandle(file->handle);
    deleted = CloseHandle(file->handle) != FALSE && deleted;
  }
  delete file;
  return deleted;
}
