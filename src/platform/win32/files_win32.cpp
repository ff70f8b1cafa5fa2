// File routines. Every path is code page 932 bytes, which the text calls
// hand to the file system as code page 932 on every system (text_calls.h), so
// a 5C trail byte stays part of a name and never becomes a folder separator.
#include <algorithm>

#include "platform/win32/text_calls.h"

namespace {

// Reads and writes go in pieces that fit a DWORD count with room to spare.
constexpr size_t kChunk = 1u << 20;

bool SizeOf(HANDLE file, uint64_t* bytes);

bool DeleteOne(const std::string& path) { return SystemTextCalls().deleteFile(path); }

bool FileExists(const std::string& path) {
  DWORD attributes = SystemTextCalls().getFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  return SystemTextCalls().setFileAttributes(path, attributes);
}

std::string GetCurrentDir() {
  std::string path;
  return SystemTextCalls().getCurrentDirectory(&path) ? path : std::string();
}

bool SetCurrentDir(const std::string& path) { return SystemTextCalls().setCurrentDirectory(path); }

// Creates or truncates the file and writes all of data; with durable, the
// data is flushed from the system's cache to the disk before the handle
// closes, so that a power cut after a true result keeps the file.
bool WriteFileAt(const std::string& path, std::string_view data, bool durable) {
  HANDLE file = SystemTextCalls().createFile(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    DWORD piece = static_cast<DWORD>(std::min(kChunk, data.size() - done));
    DWORD written = 0;
    ok = WriteFile(file, data.data() + done, piece, &written, nullptr) && written == piece;
    done += written;
  }
  if (durable) ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view data) { return WriteFileAt(path, data, false); }

bool ReadWholeFile(const std::string& path, std::string* data) {
  HANDLE file = SystemTextCalls().createFile(path, GENERIC_READ, 0, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint64_t size = 0;
  bool ok = SizeOf(file, &size) && size <= data->max_size();
  std::string content;
  if (ok) {
    content.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (ok && done < content.size()) {
      DWORD piece = static_cast<DWORD>(std::min(kChunk, content.size() - done));
      DWORD got = 0;
      ok = ReadFile(file, &content[done], piece, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(file);
  if (ok) data->swap(content);
  return ok;
}

bool WriteDurably(const std::string& path, std::string_view data) { return WriteFileAt(path, data, true); }

// SetFilePointer takes the offset in two halves on every system;
// SetFilePointerEx is missing from the 9x family.
bool SeekTo(HANDLE file, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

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

bool ReadPart(const std::string& path, uint64_t offset, size_t size, std::string* data) {
  HANDLE file = SystemTextCalls().createFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = ReadAt(file, offset, size, data);
  CloseHandle(file);
  return ok;
}

// GetFileSize gives the whole 64-bit size on every system; GetFileSizeEx,
// which does the same, is missing from the 9x family.
bool SizeOf(HANDLE file, uint64_t* bytes) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *bytes = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool FileSize(const std::string& path, uint64_t* bytes) {
  if (!FileExists(path)) return false;
  HANDLE file = SystemTextCalls().createFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = SizeOf(file, bytes);
  CloseHandle(file);
  return ok;
}

bool FolderExists(const std::string& path) {
  DWORD attributes = SystemTextCalls().getFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolder(const std::string& path) { return SystemTextCalls().createDirectory(path); }

bool FreeBytes(const std::string& path, uint64_t* bytes) { return SystemTextCalls().diskFreeBytes(path, bytes); }

bool MoveNoReplace(const std::string& from, const std::string& to) { return SystemTextCalls().moveFile(from, to); }

HANDLE HandleOf(HeldFile* file) { return reinterpret_cast<HANDLE>(file); }

// Held files are opened without sharing (share mode 0): until the handle is
// closed, every other open of the file fails, for reading, writing and
// deleting alike, so what the program reads back is what it wrote.
HeldFile* Held(DWORD disposition, const std::string& path) {
  HANDLE file = SystemTextCalls().createFile(path, GENERIC_READ | GENERIC_WRITE, 0, disposition);
  return file == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<HeldFile*>(file);
}

HeldFile* CreateForWriting(const std::string& path) { return Held(CREATE_ALWAYS, path); }

HeldFile* CreateNew(const std::string& path) { return Held(CREATE_NEW, path); }

// All of size bytes after the file's last byte.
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

bool AppendToFile(HeldFile* file, const void* data, size_t size) { return WriteAtEnd(HandleOf(file), data, size); }

bool ReadFromFile(HeldFile* file, uint64_t offset, size_t size, std::string* data) {
  return ReadAt(HandleOf(file), offset, size, data);
}

bool TruncateFile(HeldFile* file) { return SeekTo(HandleOf(file), 0) && SetEndOfFile(HandleOf(file)) != FALSE; }

bool CloseFile(HeldFile* file) { return CloseHandle(HandleOf(file)) != FALSE; }

// Readers may share the file (an administrator following a log); writers may
// not, so that no two writes meet at the same end.
bool AppendAtEnd(const std::string& path, std::string_view data) {
  HANDLE file = SystemTextCalls().createFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteAtEnd(file, data.data(), data.size());
  return CloseHandle(file) && ok;
}

}  // namespace

FileOps& Files() {
  static FileOps ops{&DeleteOne,        &FileExists,    &SetAttributes, &GetCurrentDir, &SetCurrentDir,
                     &WriteWholeFile,   &ReadWholeFile, &WriteDurably,  &ReadPart,      &FileSize,
                     &FolderExists,     &CreateFolder,  &FreeBytes,     &MoveNoReplace, &CreateForWriting,
                     &CreateNew,        &AppendToFile,  &ReadFromFile,  &TruncateFile,  &CloseFile,
                     &AppendAtEnd};
  return ops;
}
