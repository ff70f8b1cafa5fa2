// The proxy a proxy script or automatic detection names for a URL, as the
// system's own HTTP stack finds it for a plain request. One table, replaceable
// by tests.
#pragma once

#include <string>

struct ProxyLookupOps {
  // What the system names for url, where the user's Internet settings give a
  // proxy script (autoConfigUrl, as read from the registry) or ask for
  // automatic detection: proxies as "host:port;host:port", or "DIRECT" where
  // it names none. False where neither is set, where the system has no such
  // lookup (the 9x family, NT 4, 2000 before its third service pack), or
  // where the script or detection fails.
  bool (*proxyForUrl)(const std::string& url, const std::string& autoConfigUrl, std::string* answer);
};

ProxyLookupOps& ProxyLookup();
