// The user's proxy as Windows keeps it, read without touching the system:
// the Internet settings' `ProxyServer` and `ProxyOverride` values, and the
// answer of a proxy script or of automatic detection as WinHTTP hands it
// back. Each value is taken in every form Windows writes; a value that makes
// no sense names no proxy (and the update server is asked directly) rather
// than ending the program: nothing here throws on what the registry holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace proxy {

// The update server's own port, taken by every direct attempt.
inline constexpr uint16_t kDirectPort = 80;
// A proxy named without a port listens on HTTP's port, as Windows takes it.
inline constexpr uint16_t kDefaultProxyPort = 80;

struct ProxyAddress {
  std::string host;
  uint16_t port = kDefaultProxyPort;
  bool operator==(const ProxyAddress&) const = default;
};

// What a `ProxyServer` value says about HTTP.
struct ServerValue {
  enum class Form {
    kEmpty,        // nothing but blanks: no proxy
    kPlain,        // one proxy for every protocol: "host", "host:port", "http://host:port"
    kPerProtocol,  // "http=host:port;https=host:port;ftp=..."
  };
  Form form = Form::kEmpty;
  // The proxy for HTTP; none when the value names none or one that is unusable
  // (no host, a port that is not a number from 1 to 65535).
  std::optional<ProxyAddress> http;
  // The plain form split as the updater has always split it: a scheme and
  // "//" dropped, then the host before the first colon and the port text
  // after it, untouched (hasPortText false when there is no colon).
  std::string hostText;
  std::string portText;
  bool hasPortText = false;
};

ServerValue ParseProxyServer(std::string_view value);

// True when `ProxyOverride` sends requests for this host past the proxy: an
// entry of the ";"-separated list matches the host as the request names it
// (a name, or an address written as digits), without regard to case, with
// "*" standing for any run of characters ("*.example.com", "10.*"); an entry
// may carry "http://" and a port, and then matches only requests to that
// scheme and port (a direct request is one to port 80). "<local>" matches
// every host name without a dot.
bool BypassesProxy(std::string_view overrideList, std::string_view host);

// One way to reach the update server, in the order they are tried.
struct Attempt {
  enum class Kind { kProxy, kDirect };
  Kind kind = Kind::kDirect;
  ProxyAddress proxy;  // for kProxy
  bool operator==(const Attempt&) const = default;

  static Attempt Direct() { return Attempt{}; }
  static Attempt Through(std::string host, uint16_t port) {
    return Attempt{Kind::kProxy, ProxyAddress{std::move(host), port}};
  }
};

// The proxies a proxy script or automatic detection names for a request, in
// both forms WinHTTP hands back: the script's own ("PROXY a:1; PROXY b:2;
// DIRECT", also "HTTP a:1") and WinHTTP's list ("a:1;b:2", "a:1 b:2",
// "http=a:1"). Entries this updater cannot speak to (SOCKS, HTTPS, another
// protocol's proxy) and unusable ones are left out; an empty or unusable
// answer gives an empty list.
std::vector<Attempt> ParseAutoProxyResult(std::string_view result);

// What the updater knows of the user's proxy.
struct ProxySettings {
  bool enabled = false;               // ProxyEnable
  std::string server;                 // ProxyServer
  std::string overrideList;           // ProxyOverride
  std::optional<std::string> autoProxyResult;  // a script's or detection's answer, when there was one
};

// The attempts for a request to serverHost. An answer of a script or of
// detection that names a way decides alone, in its order. Without one (none,
// failed, or nothing usable in it), the manual setting decides: a proxy that
// is enabled, usable and not bypassed first, then once the update server
// directly on port 80; otherwise the update server directly.
std::vector<Attempt> ConnectionAttempts(const ProxySettings& settings, std::string_view serverHost);

}  // namespace proxy
