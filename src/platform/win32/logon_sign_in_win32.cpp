// The security packages through the SSPI function table, found at run time:
// secur32.dll on the NT family, security.dll where a 9x system has one at
// all. Where neither loads, or the package is missing, there is no logon
// sign-in and the proxy's other schemes are tried.
#include "platform/logon_sign_in.h"
#include "platform/win32/entry_points.h"

#define SECURITY_WIN32
#include <security.h>
#include <sspi.h>

#include <vector>

struct LogonHandshake {
  PSecurityFunctionTableA sspi = nullptr;
  CredHandle credentials{};
  CtxtHandle context{};
  bool haveContext = false;
  std::string target;
  unsigned long maxToken = 0;
};

namespace {

PSecurityFunctionTableA Sspi() {
  static const PSecurityFunctionTableA table = []() -> PSecurityFunctionTableA {
    for (const char* name : {"secur32.dll", "security.dll"}) {
      INIT_SECURITY_INTERFACE_A init = nullptr;
      if (ResolveEntryPoint(LoadLibraryA(name), "InitSecurityInterfaceA", &init)) {
        if (PSecurityFunctionTableA found = init()) return found;
      }
    }
    return nullptr;
  }();
  return table;
}

LogonHandshake* Begin(const std::string& package, const std::string& target) {
  PSecurityFunctionTableA sspi = Sspi();
  if (!sspi || !sspi->QuerySecurityPackageInfoA || !sspi->AcquireCredentialsHandleA ||
      !sspi->InitializeSecurityContextA)
    return nullptr;
  PSecPkgInfoA info = nullptr;
  if (sspi->QuerySecurityPackageInfoA(const_cast<char*>(package.c_str()), &info) != SEC_E_OK || !info)
    return nullptr;
  auto* handshake = new LogonHandshake;
  handshake->sspi = sspi;
  handshake->maxToken = info->cbMaxToken;
  handshake->target = target;
  sspi->FreeContextBuffer(info);
  TimeStamp expiry;
  // No identity: the package uses the logon of the user the program runs as.
  if (sspi->AcquireCredentialsHandleA(nullptr, const_cast<char*>(package.c_str()), SECPKG_CRED_OUTBOUND,
                                      nullptr, nullptr, nullptr, nullptr, &handshake->credentials,
                                      &expiry) != SEC_E_OK) {
    delete handshake;
    return nullptr;
  }
  return handshake;
}

bool Step(LogonHandshake* handshake, const std::string& peerToken, std::string* token) {
  PSecurityFunctionTableA sspi = handshake->sspi;
  std::vector<char> out(handshake->maxToken ? handshake->maxToken : 12000);
  SecBuffer outBuffer{static_cast<unsigned long>(out.size()), SECBUFFER_TOKEN, out.data()};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
  SecBuffer inBuffer{static_cast<unsigned long>(peerToken.size()), SECBUFFER_TOKEN,
                     const_cast<char*>(peerToken.data())};
  SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &inBuffer};
  unsigned long attributes = 0;
  TimeStamp expiry;
  const SECURITY_STATUS status = sspi->InitializeSecurityContextA(
      &handshake->credentials, handshake->haveContext ? &handshake->context : nullptr,
      const_cast<char*>(handshake->target.c_str()), ISC_REQ_CONNECTION, 0, SECURITY_NATIVE_DREP,
      handshake->haveContext ? &inDesc : nullptr, 0, &handshake->context, &outDesc, &attributes, &expiry);
  if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return false;
  handshake->haveContext = true;
  token->assign(out.data(), outBuffer.cbBuffer);
  return true;
}

void End(LogonHandshake* handshake) {
  if (!handshake) return;
  if (handshake->haveContext) handshake->sspi->DeleteSecurityContext(&handshake->context);
  handshake->sspi->FreeCredentialsHandle(&handshake->credentials);
  delete handshake;
}

}  // namespace

LogonSignInOps& LogonSignIn() {
  static LogonSignInOps ops{&Begin, &Step, &End};
  return ops;
}
