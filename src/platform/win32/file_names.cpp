// Names as they are, never followed. On the NT family each name is opened
// itself (as a reparse point, with backup semantics so that folders open
// too) and examined through that handle; a removal goes through the same
// handle, so what is removed is what was examined, and a link is removed,
// never what it leads to. The 9x family has no links of any kind: its
// attributes tell a folder from a file.
#include <utility>

#include "platform/cp932.h"
#include "platform/win32/file_entries.h"
#include "platform/win32/file_handles.h"
#include "platform/win32/nt_file_calls.h"
#include "platform/win32/system_family.h"
#include "platform/win32/text_calls.h"

namespace {

// Examining takes no right that another program's open could refuse.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kTheNameItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

NameKind KindOf(const BY_HANDLE_FILE_INFORMATION& info) {
  if (IsReparsePoint(info)) return NameKind::kLink;
  if (IsFolder(info)) return NameKind::kFolder;
  return info.nNumberOfLinks > 1 ? NameKind::kLinkedFile : NameKind::kFile;
}

NameKind KindByAttributes(const std::string& path) {
  const DWORD attributes = SystemTextCalls().getFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError()) ? NameKind::kNothing : NameKind::kUnknown;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? NameKind::kFolder : NameKind::kFile;
}

// The name itself, open with the access given, and what it is; without a
// handle when nothing has the name or it cannot be examined.
HANDLE OpenItself(const std::string& path, DWORD access, NameKind* kind) {
  HANDLE handle = OpenName(path, access, kShareAll, OPEN_EXISTING, kTheNameItself);
  if (handle == INVALID_HANDLE_VALUE) {
    *kind = IsMissing(GetLastError()) ? NameKind::kNothing : NameKind::kUnknown;
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!Examine(handle, &info)) {
    CloseHandle(handle);
    *kind = NameKind::kUnknown;
    return INVALID_HANDLE_VALUE;
  }
  *kind = KindOf(info);
  return handle;
}

// Removes the name through its own handle when it is of a kind accepted. A
// read-only file stays: clearing its attribute by name would clear it on
// whatever the name leads to, and on every other name of a linked file.
bool RemoveItself(const std::string& path, bool (*accepted)(NameKind)) {
  NameKind kind = NameKind::kUnknown;
  HANDLE handle = OpenItself(path, DELETE | FILE_READ_ATTRIBUTES, &kind);
  if (handle == INVALID_HANDLE_VALUE) return kind == NameKind::kNothing;
  const bool marked = accepted(kind) && DeleteThroughHandle(handle);
  CloseHandle(handle);
  // The name lasts while another program holds what had it open (sharing
  // its deletion); it may also have been taken again at once.
  return marked && NameKindOf(path) == NameKind::kNothing;
}

bool AnyKind(NameKind) { return true; }
bool PlainFolder(NameKind kind) { return kind == NameKind::kFolder; }

// Letter case as Windows compares names: "A" and "a" are one letter; the
// second byte of a double-byte character is compared as it is.
bool BeginsWith(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (IsCp932LeadByte(static_cast<uint8_t>(prefix[i])) && i + 1 < prefix.size()) {
      if (name[i] != prefix[i] || name[i + 1] != prefix[i + 1]) return false;
      ++i;
    } else if (fold(name[i]) != fold(prefix[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

NameKind NameKindOf(const std::string& path) {
  if (RunsOnWin9xFamily()) return KindByAttributes(path);
  NameKind kind = NameKind::kUnknown;
  HANDLE handle = OpenItself(path, FILE_READ_ATTRIBUTES, &kind);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return kind;
}

bool RemoveName(const std::string& path) {
  if (!RunsOnWin9xFamily()) return RemoveItself(path, &AnyKind);
  const DWORD attributes = SystemTextCalls().getFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SystemTextCalls().removeDirectory(path)
                                                 : SystemTextCalls().deleteFile(path);
}

bool RemoveEmptyFolder(const std::string& path) {
  if (RunsOnWin9xFamily()) return SystemTextCalls().removeDirectory(path);
  return RemoveItself(path, &PlainFolder);
}

// Every name is read and compared here: a search pattern would match the
// short (8.3) names too, and take "?" and "*" in the prefix as wildcards.
bool ListNames(const std::string& folder, const std::string& prefix, std::vector<std::string>* names) {
  std::vector<std::string> all;
  if (!SystemTextCalls().listFolder(folder, &all)) return false;
  std::vector<std::string> matching;
  for (std::string& name : all)
    if (BeginsWith(name, prefix)) matching.push_back(std::move(name));
  names->swap(matching);
  return true;
}
