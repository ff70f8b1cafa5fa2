// The system's data protection for the user (crypt32's CryptProtectData),
// found at run time: the 9x family and NT 4 have none, and there nothing is
// sealed. The purpose is the "entropy" of the seal, so that a secret sealed
// for one purpose does not open for another.
#include "platform/user_secrets.h"
#include "platform/win32/entry_points.h"

#include <wincrypt.h>

namespace {

struct DataProtection {
  decltype(&::CryptProtectData) protect;
  decltype(&::CryptUnprotectData) unprotect;
  decltype(&::LocalFree) localFree;
};

const DataProtection* Load() {
  static DataProtection points;
  static const bool loaded = [] {
    HMODULE crypt32 = LoadLibraryA("crypt32.dll");
    return ResolveEntryPoint(crypt32, "CryptProtectData", &points.protect) &
           ResolveEntryPoint(crypt32, "CryptUnprotectData", &points.unprotect) &
           ResolveEntryPoint(GetModuleHandleA("kernel32.dll"), "LocalFree", &points.localFree);
  }();
  return loaded ? &points : nullptr;
}

DATA_BLOB Blob(const std::string& bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

bool Seal(const std::string& secret, const std::string& purpose, std::string* sealed) {
  const DataProtection* dp = Load();
  if (!dp) return false;
  DATA_BLOB in = Blob(secret), entropy = Blob(purpose), out{};
  // No prompt and no interface: the unattended mode may seal too.
  if (!dp->protect(&in, L"Quillmoor", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  sealed->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  dp->localFree(out.pbData);
  return true;
}

bool Open(const std::string& sealed, const std::string& purpose, std::string* secret) {
  const DataProtection* dp = Load();
  if (!dp) return false;
  DATA_BLOB in = Blob(sealed), entropy = Blob(purpose), out{};
  if (!dp->unprotect(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  secret->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  dp->localFree(out.pbData);
  return true;
}

}  // namespace

UserSecretsOps& UserSecrets() {
  static UserSecretsOps ops{&Seal, &Open};
  return ops;
}
