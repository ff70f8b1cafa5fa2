#include "platform/win32/nt_file_calls.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/win32/entry_points.h"
#include "platform/win32/sized_text.h"
#include "platform/win32/wide_text.h"

namespace {

// ntdll's and kernel32's entry points; decltype names their types without
// importing them.
struct NtFileEntryPoints {
  decltype(&::NtSetInformationFile) setInformationFile;
  decltype(&::NtCreateFile) createFile;
  decltype(&::GetFullPathNameW) getFullPathName;
};

// Every process of the NT family has ntdll loaded, and kernel32 is imported.
const NtFileEntryPoints* LoadEntryPoints() {
  static NtFileEntryPoints points;
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const bool all = ResolveEntryPoint(ntdll, "NtSetInformationFile", &points.setInformationFile) &
                   ResolveEntryPoint(ntdll, "NtCreateFile", &points.createFile) &
                   ResolveEntryPoint(kernel, "GetFullPathNameW", &points.getFullPathName);
  return all ? &points : nullptr;
}

const NtFileEntryPoints* Nt() {
  static const NtFileEntryPoints* points = LoadEntryPoints();
  return points;
}

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The largest name a UNICODE_STRING can count, in characters.
constexpr size_t kLongestName = 32767;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

}  // namespace

bool NtPathOf(const std::string& path, std::wstring* ntPath) {
  std::wstring wide, full;
  if (!Nt() || path.empty() || !WideFromCp932Exact(path, &wide)) return false;
  if (!ReadSizedText<wchar_t>(
          [&wide](wchar_t* buffer, DWORD size) {
            return Nt()->getFullPathName(wide.c_str(), size, buffer, nullptr);
          },
          &full))
    return false;
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\"))
    *ntPath = L"\\??\\" + full.substr(4);  // a device or a name taken as it is
  else if (StartsWith(full, L"\\\\"))
    *ntPath = L"\\??\\UNC\\" + full.substr(2);  // \\server\share\...
  else
    *ntPath = L"\\??\\" + full;  // C:\...
  return ntPath->size() <= kLongestName;
}

bool RenameThroughHandle(HANDLE handle, const std::wstring& ntPath) {
  if (!Nt() || ntPath.empty() || ntPath.size() > kLongestName) return false;
  const size_t nameBytes = ntPath.size() * sizeof(wchar_t);
  // FILE_RENAME_INFORMATION ends in the name, of the length it counts.
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(rename->FileName, ntPath.data(), nameBytes);
  IO_STATUS_BLOCK status{};
  return Succeeded(Nt()->setInformationFile(handle, &status, rename, static_cast<ULONG>(buffer.size()),
                                            FileRenameInformation));
}

bool DeleteThroughHandle(HANDLE handle) {
  if (!Nt()) return false;
  FILE_DISPOSITION_INFORMATION disposition{};
  disposition.DoDeleteFile = TRUE;
  IO_STATUS_BLOCK status{};
  return Succeeded(Nt()->setInformationFile(handle, &status, &disposition, sizeof disposition,
                                            FileDispositionInformation));
}

HANDLE CreateFolderOpen(const std::wstring& ntPath, PSECURITY_DESCRIPTOR security, ACCESS_MASK access,
                        ULONG share) {
  if (!Nt() || ntPath.empty() || ntPath.size() > kLongestName) return INVALID_HANDLE_VALUE;
  UNICODE_STRING name;
  name.Buffer = const_cast<wchar_t*>(ntPath.c_str());
  name.Length = static_cast<USHORT>(ntPath.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes;
  // Case-insensitive, as every Win32 file call looks names up.
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, security);
  IO_STATUS_BLOCK status{};
  HANDLE folder = INVALID_HANDLE_VALUE;
  const NTSTATUS result = Nt()->createFile(
      &folder, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share, FILE_CREATE,
      FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  return Succeeded(result) ? folder : INVALID_HANDLE_VALUE;
}
