#include "folder_rights.h"

#include <algorithm>

#include "platform/win32/windows_headers.h"

#include <sddl.h>

namespace {

struct SecurityEntryPoints {
  decltype(&::GetFileSecurityW) getFileSecurity;
  decltype(&::GetSecurityDescriptorControl) getControl;
  decltype(&::GetSecurityDescriptorDacl) getDacl;
  decltype(&::GetAce) getAce;
  decltype(&::ConvertSidToStringSidW) textFromSid;
  decltype(&::ConvertStringSidToSidW) sidFromText;
  decltype(&::CheckTokenMembership) checkTokenMembership;
  decltype(&::OpenProcessToken) openProcessToken;
  decltype(&::GetTokenInformation) getTokenInformation;
};

template <class Function>
bool Resolve(HMODULE module, const char* name, Function* out) {
  *out = module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  return *out != nullptr;
}

const SecurityEntryPoints* Security() {
  static SecurityEntryPoints points;
  static const bool all = [] {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    return Resolve(advapi, "GetFileSecurityW", &points.getFileSecurity) &
           Resolve(advapi, "GetSecurityDescriptorControl", &points.getControl) &
           Resolve(advapi, "GetSecurityDescriptorDacl", &points.getDacl) & Resolve(advapi, "GetAce", &points.getAce) &
           Resolve(advapi, "ConvertSidToStringSidW", &points.textFromSid) &
           Resolve(advapi, "ConvertStringSidToSidW", &points.sidFromText) &
           Resolve(advapi, "CheckTokenMembership", &points.checkTokenMembership) &
           Resolve(advapi, "OpenProcessToken", &points.openProcessToken) &
           Resolve(advapi, "GetTokenInformation", &points.getTokenInformation);
  }();
  return all ? &points : nullptr;
}

bool SidText(PSID sid, std::wstring* text) {
  wchar_t* converted = nullptr;
  if (!Security()->textFromSid(sid, &converted)) return false;
  *text = converted;
  LocalFree(converted);
  return true;
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                         static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return wide;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

bool ReadFolderRights(const std::string& path, FolderRights* rights) {
  if (!Security()) return false;
  const std::wstring name = Wide(path);
  DWORD size = 0;
  Security()->getFileSecurity(name.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  if (size == 0 || !Security()->getFileSecurity(name.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  if (!Security()->getControl(descriptor.data(), &control, &revision) ||
      !Security()->getDacl(descriptor.data(), &present, &list, &defaulted) || !present || !list)
    return false;
  rights->protectedList = (control & SE_DACL_PROTECTED) != 0;
  rights->allowed.clear();
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!Security()->getAce(list, i, &entry)) return false;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      rights->onlyAllowed = false;
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    AllowedEntry seen{L"", allowed->Mask, header->AceFlags};
    if (!SidText(reinterpret_cast<PSID>(&allowed->SidStart), &seen.who)) return false;
    rights->allowed.push_back(seen);
  }
  return true;
}

bool ExpectedPrivateOwners(std::vector<std::wstring>* who) {
  if (!Security()) return false;
  PSID administrators = nullptr;
  if (!Security()->sidFromText(L"S-1-5-32-544", &administrators)) return false;
  BOOL member = FALSE;
  const bool told = Security()->checkTokenMembership(nullptr, administrators, &member) != FALSE;
  LocalFree(administrators);
  if (!told) return false;
  *who = {L"S-1-5-18", L"S-1-5-32-544"};
  if (!member) {
    HANDLE token = nullptr;
    if (!Security()->openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    Security()->getTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    std::wstring text;
    const bool ok = size >= sizeof(TOKEN_USER) &&
                    Security()->getTokenInformation(token, TokenUser, user.data(), size, &size) &&
                    SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
    CloseHandle(token);
    if (!ok) return false;
    who->push_back(text);
  }
  std::sort(who->begin(), who->end());
  return true;
}
