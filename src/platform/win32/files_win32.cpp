// File routines. Every path is code page 932 bytes, which the text calls
// hand to the file system as code page 932 on every system (text_calls.h), so
// a 5C trail byte stays part of a name and never becomes a folder separator.
// The routines on names are here; those that examine names, hold folders and
// hold files live in files of their own (file_entries.h).
#include "platform/win32/file_entries.h"
#include "platform/win32/file_handles.h"
#include "platform/win32/text_calls.h"

namespace {

bool DeleteOne(const std::string& path) { return SystemTextCalls().deleteFile(path); }

bool FileExists(const std::string& path) {
  DWORD attributes = SystemTextCalls().getFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = SystemTextCalls().getFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  return SystemTextCalls().setFileAttributes(path, attributes);
}

std::string GetCurrentDir() {
  std::string path;
  return SystemTextCalls().getCurrentDirectory(&path) ? path : std::string();
}

bool SetCurrentDir(const std::string& path) { return SystemTextCalls().setCurrentDirectory(path); }

bool FileSize(const std::string& path, uint64_t* bytes) {
  if (!FileExists(path)) return false;
  HANDLE file = SystemTextCalls().createFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL);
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

}  // namespace

FileOps& Files() {
  static FileOps ops{.deleteFile = &DeleteOne,
                     .fileExists = &FileExists,
                     .setAttributes = &SetAttributes,
                     .isReadOnly = &IsReadOnly,
                     .getCurrentDir = &GetCurrentDir,
                     .setCurrentDir = &SetCurrentDir,
                     .fileSize = &FileSize,
                     .folderExists = &FolderExists,
                     .createFolder = &CreateFolder,
                     .freeBytes = &FreeBytes,
                     .moveNoReplace = &MoveNoReplace,
                     .nameKind = &NameKindOf,
                     .removeName = &RemoveName,
                     .listNames = &ListNames,
                     .holdFolder = &HoldFolder,
                     .createPrivateFolder = &CreatePrivateFolder,
                     .releaseFolder = &ReleaseFolder,
                     .createNew = &CreateNew,
                     .openPlainFile = &OpenPlainFile,
                     .openForAppending = &OpenForAppending,
                     .appendToFile = &AppendToFile,
                     .readFromFile = &ReadFromFile,
                     .truncateFile = &TruncateFile,
                     .flushFile = &FlushFile,
                     .nameHeldFile = &NameHeldFile,
                     .closeFile = &CloseFile,
                     .deleteHeldFile = &DeleteHeldFile,
                     .mapFile = &MapFile,
                     .unmapFile = &UnmapFile};
  return ops;
}
