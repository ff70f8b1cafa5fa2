#include "client/proxy_settings.h"

#include <algorithm>

namespace proxy {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return Lowered(a) == Lowered(b); }

// Splits at every separator; the pieces are trimmed and empty ones dropped.
template <typename IsSeparator>
std::vector<std::string_view> Split(std::string_view text, IsSeparator isSeparator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      std::string_view piece = Trim(text.substr(start, i - start));
      if (!piece.empty()) pieces.push_back(piece);
      start = i + 1;
    }
  }
  return pieces;
}

// Decimal digits only, 1 to 65535.
std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

// A proxy's name as the resolver takes one: a host name or a dotted address,
// letters, digits, dots, hyphens and underscores.
bool UsableHost(std::string_view host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

std::optional<ProxyAddress> AddressOf(std::string_view host, std::optional<std::string_view> portText) {
  host = Trim(host);
  if (!UsableHost(host)) return std::nullopt;
  uint16_t port = kDefaultProxyPort;
  if (portText) {
    std::optional<uint16_t> parsed = ParsePort(Trim(*portText));
    if (!parsed) return std::nullopt;
    port = *parsed;
  }
  return ProxyAddress{std::string(host), port};
}

// "host", "host:port", optionally after "http://"; another scheme names a
// proxy that is not spoken to in plain HTTP.
std::optional<ProxyAddress> ParseAddress(std::string_view text) {
  text = Trim(text);
  const size_t scheme = text.find("://");
  if (scheme != std::string_view::npos) {
    if (!EqualsNoCase(text.substr(0, scheme), "http")) return std::nullopt;
    text = text.substr(scheme + 3);
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return AddressOf(text, std::nullopt);
  return AddressOf(text.substr(0, colon), text.substr(colon + 1));
}

// "*" matches any run of characters, also none; everything else itself.
// Both sides are lower case.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// One entry of the bypass list against a request to host on port 80.
bool EntryMatches(std::string_view entry, std::string_view host) {
  if (EqualsNoCase(entry, "<local>")) return host.find('.') == std::string_view::npos;
  const size_t scheme = entry.find("://");
  if (scheme != std::string_view::npos) {
    if (!EqualsNoCase(entry.substr(0, scheme), "http")) return false;
    entry = entry.substr(scheme + 3);
  }
  const size_t colon = entry.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = entry.substr(colon + 1);
    if (port != "*" && ParsePort(port) != kDirectPort) return false;
    entry = entry.substr(0, colon);
  }
  if (entry.empty()) return false;
  return WildcardMatch(Lowered(entry), Lowered(host));
}

bool IsSemicolon(char c) { return c == ';'; }

}  // namespace

ServerValue ParseProxyServer(std::string_view value) {
  ServerValue parsed;
  const std::string_view text = Trim(value);
  if (text.empty()) return parsed;

  if (text.find('=') != std::string_view::npos) {
    // Only the entry for HTTP counts; the others are other protocols' proxies.
    parsed.form = ServerValue::Form::kPerProtocol;
    for (std::string_view entry : Split(text, IsSemicolon)) {
      const size_t equals = entry.find('=');
      if (equals == std::string_view::npos) continue;
      if (!EqualsNoCase(Trim(entry.substr(0, equals)), "http")) continue;
      parsed.http = ParseAddress(entry.substr(equals + 1));
      break;
    }
    return parsed;
  }

  parsed.form = ServerValue::Form::kPlain;
  std::string_view rest = text;
  const size_t slashes = rest.find("//");
  if (slashes != std::string_view::npos) rest = rest.substr(slashes + 2);
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    parsed.hostText = std::string(Trim(rest));
    parsed.http = AddressOf(rest, std::nullopt);
  } else {
    parsed.hostText = std::string(Trim(rest.substr(0, colon)));
    parsed.portText = std::string(Trim(rest.substr(colon + 1)));
    parsed.hasPortText = true;
    parsed.http = AddressOf(parsed.hostText, std::string_view(parsed.portText));
  }
  return parsed;
}

bool BypassesProxy(std::string_view overrideList, std::string_view host) {
  host = Trim(host);
  if (host.empty()) return false;
  // Windows separates the entries with ";"; a name holds no blank either.
  for (std::string_view entry : Split(overrideList, [](char c) { return c == ';' || IsBlank(c); })) {
    if (EntryMatches(entry, host)) return true;
  }
  return false;
}

std::vector<Attempt> ParseAutoProxyResult(std::string_view result) {
  std::vector<Attempt> attempts;
  auto add = [&attempts](const std::optional<ProxyAddress>& address) {
    if (address) attempts.push_back(Attempt::Through(address->host, address->port));
  };
  for (std::string_view entry : Split(result, IsSemicolon)) {
    const std::vector<std::string_view> words = Split(entry, IsBlank);
    const std::string keyword = Lowered(words.front());
    if (keyword == "direct") {
      if (words.size() == 1) attempts.push_back(Attempt::Direct());
      continue;
    }
    if (keyword == "proxy" || keyword == "http") {
      if (words.size() == 2) add(ParseAddress(words[1]));
      continue;
    }
    if (keyword == "https" || keyword == "socks" || keyword == "socks4" || keyword == "socks5" || keyword == "quic") {
      continue;  // not a proxy this updater can speak to
    }
    // WinHTTP's list: addresses separated by blanks as well, each maybe for
    // one protocol only.
    for (std::string_view word : words) {
      const size_t equals = word.find('=');
      if (equals == std::string_view::npos) {
        add(ParseAddress(word));
      } else if (EqualsNoCase(word.substr(0, equals), "http")) {
        add(ParseAddress(word.substr(equals + 1)));
      }
    }
  }
  return attempts;
}

std::vector<Attempt> ConnectionAttempts(const ProxySettings& settings, std::string_view serverHost) {
  if (settings.autoProxyResult) {
    std::vector<Attempt> scripted = ParseAutoProxyResult(*settings.autoProxyResult);
    if (!scripted.empty()) return scripted;
  }
  if (settings.enabled) {
    const ServerValue server = ParseProxyServer(settings.server);
    if (server.http && !BypassesProxy(settings.overrideList, serverHost)) {
      return {Attempt::Through(server.http->host, server.http->port), Attempt::Direct()};
    }
  }
  return {Attempt::Direct()};
}

}  // namespace proxy
