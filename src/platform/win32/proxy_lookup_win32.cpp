// WinHTTP's proxy lookup, found at run time: the systems the program also
// runs on have no winhttp.dll (the 9x family, NT 4, 2000 before SP3), and
// there the lookup answers nothing, as where no script is set.
#include "platform/proxy_lookup.h"
#include "platform/win32/entry_points.h"

#include <winhttp.h>

namespace {

struct WinHttpEntryPoints {
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) getIeProxyConfig;
  decltype(&::WinHttpOpen) open;
  decltype(&::WinHttpGetProxyForUrl) getProxyForUrl;
  decltype(&::WinHttpCloseHandle) closeHandle;
  decltype(&::GlobalFree) globalFree;
};

// Null where WinHTTP or any of its entry points is missing. The library
// stays loaded for the program's life.
const WinHttpEntryPoints* LoadWinHttp() {
  static WinHttpEntryPoints points;
  static const bool loaded = [] {
    HMODULE winhttp = LoadLibraryA("winhttp.dll");
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return ResolveEntryPoint(winhttp, "WinHttpGetIEProxyConfigForCurrentUser", &points.getIeProxyConfig) &
           ResolveEntryPoint(winhttp, "WinHttpOpen", &points.open) &
           ResolveEntryPoint(winhttp, "WinHttpGetProxyForUrl", &points.getProxyForUrl) &
           ResolveEntryPoint(winhttp, "WinHttpCloseHandle", &points.closeHandle) &
           ResolveEntryPoint(kernel, "GlobalFree", &points.globalFree);
  }();
  return loaded ? &points : nullptr;
}

// URLs and proxy lists are ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; text && *text; ++text) narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
  return narrow;
}

bool ProxyForUrl(const std::string& url, const std::string& autoConfigUrl, std::string* answer) {
  const WinHttpEntryPoints* winhttp = LoadWinHttp();
  if (!winhttp) return false;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  bool autoDetect = false;
  if (winhttp->getIeProxyConfig(&ie)) {
    autoDetect = ie.fAutoDetect != FALSE;
    for (LPWSTR text : {ie.lpszAutoConfigUrl, ie.lpszProxy, ie.lpszProxyBypass})
      if (text) winhttp->globalFree(text);
  }
  if (autoConfigUrl.empty() && !autoDetect) return false;

  HINTERNET session = winhttp->open(L"Quillmoor", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return false;
  const std::wstring target = Wide(url);
  const std::wstring script = Wide(autoConfigUrl);
  // Detection, then the script, each asked on its own: some WinHTTPs refuse
  // the two flags together.
  WINHTTP_PROXY_INFO info{};
  bool found = false;
  if (autoDetect) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    options.fAutoLogonIfChallenged = TRUE;
    found = winhttp->getProxyForUrl(session, target.c_str(), &options, &info) != FALSE;
  }
  if (!found && !autoConfigUrl.empty()) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
    options.fAutoLogonIfChallenged = TRUE;
    info = WINHTTP_PROXY_INFO{};
    found = winhttp->getProxyForUrl(session, target.c_str(), &options, &info) != FALSE;
  }
  winhttp->closeHandle(session);
  if (!found) return false;
  *answer = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy ? Narrow(info.lpszProxy)
                                                                                   : std::string("DIRECT");
  if (info.lpszProxy) winhttp->globalFree(info.lpszProxy);
  if (info.lpszProxyBypass) winhttp->globalFree(info.lpszProxyBypass);
  return true;
}

}  // namespace

ProxyLookupOps& ProxyLookup() {
  static ProxyLookupOps ops{.proxyForUrl = &ProxyForUrl};
  return ops;
}
