#include "client/remembered_sign_in.h"

#include <string>

#include "platform/registry_ops.h"
#include "platform/user_secrets.h"

namespace {

std::string Purpose(const AnsiString& proxy) { return "Quillmoor proxy sign-in " + proxy; }

// A name holds no NUL: the two are kept as name, NUL, password.
std::string Joined(const ProxyCredentials& credentials) {
  return credentials.user + std::string(1, '\0') + credentials.password;
}

bool WriteValue(const AnsiString& proxy, const std::string& data) {
  RegKey* key = Registry().open(RegRoot::CurrentUser, kRememberedSignInKey, RegAccess::All, true);
  if (!key) return false;
  RegValue value;
  value.type = RegType::Binary;
  value.data = data;
  const bool written = Registry().set(key, proxy, value);
  Registry().close(key);
  return written;
}

}  // namespace

bool CanRememberProxyCredentials() {
  std::string sealed;
  return UserSecrets().seal("probe", Purpose("probe"), &sealed);
}

bool RecallProxyCredentials(const AnsiString& proxy, ProxyCredentials* credentials) {
  RegKey* key = Registry().open(RegRoot::CurrentUser, kRememberedSignInKey, RegAccess::Read, false);
  if (!key) return false;
  RegValue value;
  const bool found = Registry().query(key, proxy, &value);
  Registry().close(key);
  if (!found || value.type != RegType::Binary || value.data.empty()) return false;
  std::string joined;
  if (!UserSecrets().open(value.data, Purpose(proxy), &joined)) return false;
  const size_t nul = joined.find('\0');
  if (nul == std::string::npos || nul == 0) return false;
  credentials->user = joined.substr(0, nul);
  credentials->password = joined.substr(nul + 1);
  return true;
}

bool RememberProxyCredentials(const AnsiString& proxy, const ProxyCredentials& credentials) {
  std::string sealed;
  if (credentials.user.find('\0') != AnsiString::npos ||
      !UserSecrets().seal(Joined(credentials), Purpose(proxy), &sealed))
    return false;
  return WriteValue(proxy, sealed);
}

void ForgetProxyCredentials(const AnsiString& proxy) {
  ProxyCredentials unused;
  // The registry table deletes nothing: an empty value remembers nothing.
  if (RecallProxyCredentials(proxy, &unused)) WriteValue(proxy, std::string());
}
