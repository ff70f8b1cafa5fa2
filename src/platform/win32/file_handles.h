// What the file entries of this backend share: the held files and folders,
// and names opened and examined through handles, so that what is examined
// is what is then used, never a name looked up again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/windows_headers.h"

struct HeldFile {
  // INVALID_HANDLE_VALUE only when a rename on the 9x family could not open
  // the file again under its new name.
  HANDLE handle;
  // The file's name now, and how it was opened: the 9x family renames and
  // deletes only by name, and opens the file again after a rename.
  std::string path;
  DWORD access;
  DWORD share;

  // Opened to write: what was written, and a new name, can be flushed.
  bool Writable() const { return (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0; }
};

struct HeldFolder {
  // INVALID_HANDLE_VALUE on the 9x family, which opens no folders.
  HANDLE handle;
  std::string path;
};

// Opens a name through the text table with CreateFile's arguments. On the
// 9x family the flags that only the NT family knows (backup semantics,
// opening a reparse point itself) are left out: there are no reparse
// points, and no folder can be opened.
HANDLE OpenName(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// What the open object is: its attributes, links and size.
bool Examine(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info);
bool IsReparsePoint(const BY_HANDLE_FILE_INFORMATION& info);
bool IsFolder(const BY_HANDLE_FILE_INFORMATION& info);
uint64_t SizeIn(const BY_HANDLE_FILE_INFORMATION& info);

// GetFileSize gives the whole 64-bit size on every system; GetFileSizeEx,
// which does the same, is missing from the 9x family.
bool SizeOf(HANDLE file, uint64_t* bytes);
// SetFilePointer takes the offset in two halves on every system;
// SetFilePointerEx is missing from the 9x family.
bool SeekTo(HANDLE file, uint64_t offset);
