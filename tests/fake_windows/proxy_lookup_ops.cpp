// The fake Windows has no proxy script and no detection: the lookup answers
// nothing until a test puts its own entry in the table.
#include "platform/proxy_lookup.h"

namespace {

bool NoLookup(const std::string&, const std::string&, std::string*) { return false; }

}  // namespace

ProxyLookupOps& ProxyLookup() {
  static ProxyLookupOps ops{.proxyForUrl = &NoLookup};
  return ops;
}
