// Held files: created only new, opened only where plain, appended to, read
// back and flushed through the handle the program holds.
#include <algorithm>

#include "platform/win32/file_entries.h"
#include "platform/win32/file_handles.h"
#include "platform/win32/system_family.h"

namespace {

// Reads and writes go in pieces that fit a DWORD count with room to spare.
constexpr size_t kChunk = 1u << 20;

// Up to size bytes of an open file from offset; fewer at its end.
bool ReadAt(HANDLE file, uint64_t offset, size_t size, std::string* data) {
  bool ok = SeekTo(file, offset);
  std::string part(ok ? size : 0, '\0');
  size_t done = 0;
  while (ok && done < part.size()) {
    DWORD piece = static_cast<DWORD>(std::min(kChunk, part.size() - done));
    DWORD got = 0;
    ok = ReadFile(file, &part[done], piece, &got, nullptr) != FALSE;
    if (got == 0) break;  // the end of the file
    done += got;
  }
  if (ok) {
    part.resize(done);
    data->swap(part);
  }
  return ok;
}

// All of size bytes after the file's last byte. A handle that may only
// append (the NT family's log) writes at the end whatever the position.
bool WriteAtEnd(HANDLE file, const void* data, size_t size) {
  uint64_t end = 0;
  if (!SizeOf(file, &end) || !SeekTo(file, end)) return false;
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    DWORD piece = static_cast<DWORD>(std::min(kChunk, size - done));
    DWORD written = 0;
    if (!WriteFile(file, bytes + done, piece, &written, nullptr) || written != piece) return false;
    done += written;
  }
  return true;
}

}  // namespace

// Without sharing: as long as it is held, no other program can read,
// change, rename or delete it. The name is not followed: a link of that name
// takes it, where following it would create the file it leads to. On the NT
// family the right to delete lets the file be named and deleted through its
// handle.
HeldFile* CreateNew(const std::string& path) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE | (RunsOnWin9xFamily() ? 0 : DELETE);
  HANDLE handle = OpenName(path, access, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  return handle == INVALID_HANDLE_VALUE ? nullptr : new HeldFile{handle, path, access, 0};
}

// Shared for reading alone. Without the right to delete: holding that
// right would refuse every other reader that does not share deletion, as
// readers do; so the file cannot be named or deleted through this handle.
// On the 9x family every file has one name and none is a link.
HeldFile* OpenPlainFile(const std::string& path, uint64_t maxBytes, uint64_t* size) {
  const DWORD access = GENERIC_READ;
  HANDLE handle = OpenName(path, access, FILE_SHARE_READ, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!Examine(handle, &info) || IsReparsePoint(info) || IsFolder(info) || info.nNumberOfLinks != 1 ||
      SizeIn(info) > maxBytes) {
    CloseHandle(handle);
    return nullptr;
  }
  *size = SizeIn(info);
  return new HeldFile{handle, path, access, FILE_SHARE_READ};
}

// On the NT family with the right to append alone, so the system puts every
// write at the end, also while another run of the program appends to the
// same file (others may read and write it meanwhile); the 9x family knows
// only writing. A read-only file stays unwritten, and a file with other
// names is refused: appending would change what those names hold.
HeldFile* OpenForAppending(const std::string& path) {
  const DWORD access = RunsOnWin9xFamily() ? GENERIC_WRITE : FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle = OpenName(path, access, share, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!Examine(handle, &info) || IsReparsePoint(info) || IsFolder(info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) || info.nNumberOfLinks > 1) {
    CloseHandle(handle);
    return nullptr;
  }
  return new HeldFile{handle, path, access, share};
}

bool AppendToFile(HeldFile* file, const void* data, size_t size) { return WriteAtEnd(file->handle, data, size); }

bool ReadFromFile(HeldFile* file, uint64_t offset, size_t size, std::string* data) {
  return ReadAt(file->handle, offset, size, data);
}

bool TruncateFile(HeldFile* file) { return SeekTo(file->handle, 0) && SetEndOfFile(file->handle) != FALSE; }

bool FlushFile(HeldFile* file) { return FlushFileBuffers(file->handle) != FALSE; }

// A mapping object of the file's own, read-only, closed again at once: the
// view keeps it as long as the view exists. The file's handle is the one
// the program holds, so its sharing (no other writer) holds for the view.
// A handle a rename on the 9x family lost is no file: given to the system,
// it would map fresh memory of the paging file instead. On the 9x family
// every view is made in the range all processes share, which may have no
// room for a large one.
const char* MapFile(HeldFile* file, uint64_t size) {
  if (file->handle == INVALID_HANDLE_VALUE || size == 0 || size > SIZE_MAX) return nullptr;
  HANDLE mapping = CreateFileMappingA(file->handle, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                                      static_cast<DWORD>(size), nullptr);
  if (mapping == nullptr) return nullptr;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  CloseHandle(mapping);
  return static_cast<const char*>(view);
}

bool UnmapFile(const char* view, uint64_t) { return UnmapViewOfFile(view) != FALSE; }

bool CloseFile(HeldFile* file) {
  const bool closed = file->handle != INVALID_HANDLE_VALUE && CloseHandle(file->handle) != FALSE;
  delete file;
  return closed;
}
