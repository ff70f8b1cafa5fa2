// The descriptor is written in the security descriptor language and
// converted by the system: "D:P" is a protected list of rights (nothing
// inherited), each "(A;OICI;FA;;;who)" allows full control, inherited by
// files (OI) and folders (CI) inside.
#include "platform/win32/private_folder_security.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "platform/win32/entry_points.h"

namespace {

// advapi32's security functions of Windows 2000 and later (the token calls
// are older, but stubs that fail on the 9x family); decltype names their
// types without importing them.
struct SecurityEntryPoints {
  decltype(&::ConvertStringSecurityDescriptorToSecurityDescriptorW) descriptorFromText;
  decltype(&::ConvertSidToStringSidW) textFromSid;
  decltype(&::ConvertStringSidToSidW) sidFromText;
  decltype(&::CheckTokenMembership) checkTokenMembership;
  decltype(&::OpenProcessToken) openProcessToken;
  decltype(&::GetTokenInformation) getTokenInformation;
};

// advapi32 is imported by the program, so it is loaded already.
const SecurityEntryPoints* LoadEntryPoints() {
  static SecurityEntryPoints points;
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  const bool all =
      ResolveEntryPoint(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW", &points.descriptorFromText) &
      ResolveEntryPoint(advapi, "ConvertSidToStringSidW", &points.textFromSid) &
      ResolveEntryPoint(advapi, "ConvertStringSidToSidW", &points.sidFromText) &
      ResolveEntryPoint(advapi, "CheckTokenMembership", &points.checkTokenMembership) &
      ResolveEntryPoint(advapi, "OpenProcessToken", &points.openProcessToken) &
      ResolveEntryPoint(advapi, "GetTokenInformation", &points.getTokenInformation);
  return all ? &points : nullptr;
}

const SecurityEntryPoints* Security() {
  static const SecurityEntryPoints* points = LoadEntryPoints();
  return points;
}

// Whether the program's token makes it an administrator, as the system
// decides access with it: under UAC an administrator's filtered token is
// not one.
bool RunsAsAdministrator(bool* administrator) {
  PSID administrators = nullptr;
  if (!Security()->sidFromText(L"S-1-5-32-544", &administrators)) return false;
  BOOL member = FALSE;
  const bool ok = Security()->checkTokenMembership(nullptr, administrators, &member) != FALSE;
  LocalFree(administrators);
  *administrator = member != FALSE;
  return ok;
}

// The user the program runs as, as "S-1-5-21-...".
bool UserSidText(std::wstring* text) {
  HANDLE token = nullptr;
  if (!Security()->openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  Security()->getTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  bool ok = size >= sizeof(TOKEN_USER) &&
            Security()->getTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ok = ok && Security()->textFromSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
  if (!ok) return false;
  *text = sid;
  LocalFree(sid);
  return true;
}

}  // namespace

PrivateFolderSecurity::PrivateFolderSecurity() {
  if (!Security()) {
    usable_ = true;  // a system without these functions: the folder inherits its rights
    return;
  }
  std::wstring text = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  bool administrator = false;
  if (!RunsAsAdministrator(&administrator)) return;
  if (!administrator) {
    std::wstring user;
    if (!UserSidText(&user)) return;
    text += L"(A;OICI;FA;;;" + user + L")";
  }
  usable_ = Security()->descriptorFromText(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr) != FALSE;
  if (!usable_) descriptor_ = nullptr;
}

PrivateFolderSecurity::~PrivateFolderSecurity() {
  if (descriptor_) LocalFree(descriptor_);
}
