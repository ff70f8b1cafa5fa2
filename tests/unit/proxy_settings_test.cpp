// The user's proxy as Windows keeps it: `ProxyServer` in each form Windows
// writes, the `ProxyOverride` bypass list, the answer of a proxy script or of
// detection, and the attempts they make together. One table each; a row that
// expects no proxy shows that a value which makes no sense ends nowhere but
// in the direct connection.
#include "client/proxy_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using proxy::Attempt;

// "host:port" of each attempt, "DIRECT" for a direct one, joined by ", ".
std::string Describe(const std::vector<Attempt>& attempts) {
  std::string text;
  for (const Attempt& a : attempts) {
    if (!text.empty()) text += ", ";
    text += a.kind == Attempt::Kind::kDirect ? std::string("DIRECT") : a.proxy.host + ":" + std::to_string(a.proxy.port);
  }
  return text;
}

std::string Describe(const std::optional<proxy::ProxyAddress>& address) {
  return address ? address->host + ":" + std::to_string(address->port) : std::string("none");
}

// --- ProxyServer ------------------------------------------------------------

struct ServerCase {
  const char* label;
  std::string value;
  proxy::ServerValue::Form form;
  const char* http;  // "host:port" of the proxy for HTTP, or "none"
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.label; }

using Form = proxy::ServerValue::Form;

class ProxyServerValue : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ProxyServerValue, NamesTheProxyForHttp) {
  const ServerCase& c = GetParam();
  const proxy::ServerValue parsed = proxy::ParseProxyServer(c.value);
  EXPECT_EQ(parsed.form, c.form);
  EXPECT_EQ(Describe(parsed.http), c.http);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyServerValue,
    ::testing::Values(
        ServerCase{"Plain", "proxy.example:8080", Form::kPlain, "proxy.example:8080"},
        ServerCase{"Address", "10.0.0.1:3128", Form::kPlain, "10.0.0.1:3128"},
        ServerCase{"HostOnlyTakesPort80", "proxy.example", Form::kPlain, "proxy.example:80"},
        ServerCase{"SchemePrefix", "http://proxy.example:3128", Form::kPlain, "proxy.example:3128"},
        ServerCase{"SchemePrefixHostOnly", "http://proxy.example", Form::kPlain, "proxy.example:80"},
        ServerCase{"HighestPort", "proxy:65535", Form::kPlain, "proxy:65535"},
        ServerCase{"BlanksAround", " \tproxy:8080 \r\n", Form::kPlain, "proxy:8080"},
        ServerCase{"BlanksAroundTheColon", "proxy : 8080", Form::kPlain, "proxy:8080"},
        ServerCase{"PerProtocol", "http=proxy:8080;https=proxy:8443;ftp=x:21", Form::kPerProtocol, "proxy:8080"},
        ServerCase{"PerProtocolHttpLast", "https=secure:8443;ftp=x:21;http=plain:3128", Form::kPerProtocol,
                   "plain:3128"},
        ServerCase{"PerProtocolCaseAndBlanks", " HTTP = proxy:8080 ; https=x:1 ;", Form::kPerProtocol,
                   "proxy:8080"},
        ServerCase{"PerProtocolSchemes", "http=http://proxy:8080;https=https://x:1", Form::kPerProtocol,
                   "proxy:8080"},
        ServerCase{"PerProtocolHostOnly", "http=proxy;https=x:443", Form::kPerProtocol, "proxy:80"},
        // An https= entry must not be taken for http=.
        ServerCase{"PerProtocolWithoutHttp", "https=proxy:8443;ftp=x:21", Form::kPerProtocol, "none"},
        ServerCase{"PerProtocolSocksOnly", "socks=socks.example:1080", Form::kPerProtocol, "none"},
        ServerCase{"PerProtocolHttpEmpty", "http=;https=x:443", Form::kPerProtocol, "none"},
        ServerCase{"PerProtocolHttpBadPort", "http=proxy:80x;https=x:443", Form::kPerProtocol, "none"},
        ServerCase{"PerProtocolHttpOtherScheme", "http=socks://s:1080", Form::kPerProtocol, "none"},
        ServerCase{"Empty", "", Form::kEmpty, "none"},
        ServerCase{"BlanksOnly", " \t\r\n", Form::kEmpty, "none"},
        ServerCase{"PortMissing", "proxy:", Form::kPlain, "none"},
        ServerCase{"PortNotANumber", "proxy:80x", Form::kPlain, "none"},
        ServerCase{"PortHex", "proxy:0x50", Form::kPlain, "none"},
        ServerCase{"PortZero", "proxy:0", Form::kPlain, "none"},
        ServerCase{"PortAboveRange", "proxy:65536", Form::kPlain, "none"},
        ServerCase{"PortOverflowing", "proxy:99999999999999999999999", Form::kPlain, "none"},
        ServerCase{"PortNegative", "proxy:-1", Form::kPlain, "none"},
        ServerCase{"HostMissing", ":8080", Form::kPlain, "none"},
        ServerCase{"TwoColons", "proxy:80:90", Form::kPlain, "none"},
        ServerCase{"OnlySeparators", ";;;", Form::kPlain, "none"},
        ServerCase{"OnlyColons", "::::", Form::kPlain, "none"},
        ServerCase{"OnlyEquals", "===", Form::kPerProtocol, "none"},
        ServerCase{"ControlAndLeadBytes", std::string("\x81\x40\x01:\xff", 5), Form::kPlain, "none"},
        ServerCase{"EmbeddedZero", std::string("proxy\0:80", 9), Form::kPlain, "none"},
        ServerCase{"LeadBytesInName", "\x83\x76\x83\x8d\x83\x4c\x83\x56:8080", Form::kPlain, "none"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.label); });

// Start-up takes a plain value's port by its own conversion, from the text
// split as it always has been; these are the parts it gets.
TEST(ProxyServerPlainForm, KeepsItsHostAndPortTexts) {
  struct Case {
    std::string value, host, port;
    bool hasPort;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", "8080", true},
      {"http://127.0.0.1:80x", "127.0.0.1", "80x", true},
      {"127.0.0.1:", "127.0.0.1", "", true},
      {"a:b:c", "a", "b:c", true},
      {" proxy : 8080 ", "proxy", "8080", true},
      {"proxy", "proxy", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const proxy::ServerValue parsed = proxy::ParseProxyServer(c.value);
    EXPECT_EQ(parsed.form, Form::kPlain);
    EXPECT_EQ(parsed.hostText, c.host);
    EXPECT_EQ(parsed.portText, c.port);
    EXPECT_EQ(parsed.hasPortText, c.hasPort);
  }
}

// --- ProxyOverride ----------------------------------------------------------

struct BypassCase {
  std::string list;
  std::string host;
  bool bypassed;
};

void PrintTo(const BypassCase& c, std::ostream* out) { *out << '"' << c.list << "\" / " << c.host; }

class ProxyBypass : public ::testing::TestWithParam<BypassCase> {};

TEST_P(ProxyBypass, DecidesForTheHost) {
  EXPECT_EQ(proxy::BypassesProxy(GetParam().list, GetParam().host), GetParam().bypassed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyBypass,
    ::testing::Values(
        BypassCase{"*.example.com", "update.example.com", true},
        BypassCase{"*.example.com", "example.com", false},
        BypassCase{"*.example.com", "update.example.org", false},
        BypassCase{"*.example.com", "update.example.com.attacker.test", false},
        BypassCase{"update.example.com", "update.example.com", true},
        BypassCase{"example.com", "update.example.com", false},  // no implicit subdomains
        BypassCase{"update", "update.example.com", false},        // nor prefixes
        BypassCase{"UPDATE.Example.COM", "update.example.com", true},
        BypassCase{"*.example.com", "UPDATE.EXAMPLE.COM", true},
        BypassCase{"upd*.example.com", "update.example.com", true},
        BypassCase{"*example*", "update.example.com", true},
        BypassCase{"*", "update.example.com", true},
        BypassCase{"10.*", "10.1.2.3", true},
        BypassCase{"10.*", "110.1.2.3", false},
        BypassCase{"127.0.0.*", "127.0.0.1", true},
        BypassCase{"127.0.0.1", "127.0.0.1", true},
        BypassCase{"192.168.*", "127.0.0.1", false},
        BypassCase{"<local>", "intranet", true},
        BypassCase{"<LOCAL>", "intranet", true},
        BypassCase{"<local>", "update.example.com", false},
        BypassCase{"<local>", "127.0.0.1", false},
        BypassCase{"foo.test; *.example.com ;<local>", "update.example.com", true},
        BypassCase{"foo.test;bar.test;<local>", "update.example.com", false},
        BypassCase{"foo.test\r\n*.example.com", "update.example.com", true},
        BypassCase{"http://*.example.com", "update.example.com", true},
        BypassCase{"https://*.example.com", "update.example.com", false},
        BypassCase{"*.example.com:80", "update.example.com", true},
        BypassCase{"*.example.com:*", "update.example.com", true},
        BypassCase{"*.example.com:8080", "update.example.com", false},
        BypassCase{"", "update.example.com", false},
        BypassCase{";;; ;", "update.example.com", false},
        BypassCase{"*", "", false},
        BypassCase{":", "update.example.com", false},
        BypassCase{"://", "update.example.com", false},
        BypassCase{std::string("\x81\x40*:\xff", 5), "update.example.com", false}));

// --- a proxy script's or detection's answer ---------------------------------

struct ScriptCase {
  std::string result;
  const char* attempts;  // Describe() of what it names
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << '"' << c.result << '"'; }

class AutoProxyResult : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(AutoProxyResult, NamesTheAttemptsInOrder) {
  EXPECT_EQ(Describe(proxy::ParseAutoProxyResult(GetParam().result)), GetParam().attempts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoProxyResult,
    ::testing::Values(
        ScriptCase{"PROXY a.example:3128; PROXY b.example:8080; DIRECT", "a.example:3128, b.example:8080, DIRECT"},
        ScriptCase{"PROXY a; PROXY b; DIRECT", "a:80, b:80, DIRECT"},
        ScriptCase{"proxy a:1;direct", "a:1, DIRECT"},
        ScriptCase{"PROXY a:1", "a:1"},
        ScriptCase{"HTTP a:1; DIRECT", "a:1, DIRECT"},
        ScriptCase{"DIRECT", "DIRECT"},
        ScriptCase{"DIRECT; PROXY a:1", "DIRECT, a:1"},
        ScriptCase{"SOCKS s:1080; PROXY a:1", "a:1"},
        ScriptCase{"SOCKS5 s:1080; HTTPS h:443; QUIC q:443; DIRECT", "DIRECT"},
        ScriptCase{"a:1;b:2", "a:1, b:2"},
        ScriptCase{"a:1 b:2", "a:1, b:2"},
        ScriptCase{"http://a:1", "a:1"},
        ScriptCase{"http=a:1;https=b:2", "a:1"},
        ScriptCase{"https=b:2", ""},
        ScriptCase{"PROXY a:99999; PROXY b:2", "b:2"},
        ScriptCase{"PROXY; PROXY :1; DIRECT x", ""},
        ScriptCase{"", ""},
        ScriptCase{" \r\n", ""},
        ScriptCase{";;", ""},
        ScriptCase{std::string("\x81\x40 \x01;PROXY \x81\x40", 13), ""}));

// --- the attempts of a request ----------------------------------------------

struct AttemptsCase {
  const char* label;
  proxy::ProxySettings settings;
  const char* serverHost;
  const char* attempts;
};

void PrintTo(const AttemptsCase& c, std::ostream* out) { *out << c.label; }

class ConnectionAttempts : public ::testing::TestWithParam<AttemptsCase> {};

TEST_P(ConnectionAttempts, InOrder) {
  const AttemptsCase& c = GetParam();
  EXPECT_EQ(Describe(proxy::ConnectionAttempts(c.settings, c.serverHost)), c.attempts);
}

proxy::ProxySettings Manual(bool enabled, std::string server, std::string overrideList = "") {
  return proxy::ProxySettings{enabled, std::move(server), std::move(overrideList), std::nullopt};
}

proxy::ProxySettings Scripted(std::string result, proxy::ProxySettings manual) {
  manual.autoProxyResult = std::move(result);
  return manual;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionAttempts,
    ::testing::Values(
        // The manual setting: the proxy, then once the server directly.
        AttemptsCase{"Plain", Manual(true, "proxy:8080"), "update.example.com", "proxy:8080, DIRECT"},
        AttemptsCase{"Disabled", Manual(false, "proxy:8080"), "update.example.com", "DIRECT"},
        AttemptsCase{"HostOnly", Manual(true, "proxy"), "update.example.com", "proxy:80, DIRECT"},
        AttemptsCase{"PerProtocol", Manual(true, "http=p1:8080;https=p2:8443;ftp=x:21"), "update.example.com",
                     "p1:8080, DIRECT"},
        AttemptsCase{"PerProtocolWithoutHttp", Manual(true, "https=p2:8443;ftp=x:21"), "update.example.com",
                     "DIRECT"},
        AttemptsCase{"Garbage", Manual(true, "proxy:80x"), "update.example.com", "DIRECT"},
        AttemptsCase{"BypassMatches", Manual(true, "proxy:8080", "*.intranet;*.example.com"), "update.example.com",
                     "DIRECT"},
        AttemptsCase{"BypassMisses", Manual(true, "proxy:8080", "*.intranet;<local>"), "update.example.com",
                     "proxy:8080, DIRECT"},
        AttemptsCase{"LocalHostWithoutDot", Manual(true, "proxy:8080", "<local>"), "updates", "DIRECT"},
        AttemptsCase{"AddressPattern", Manual(true, "proxy:8080", "127.*"), "127.0.0.1", "DIRECT"},
        // A script's answer decides alone, the bypass list included.
        AttemptsCase{"ScriptList", Scripted("PROXY a:1; PROXY b:2; DIRECT", Manual(true, "proxy:8080")),
                     "update.example.com", "a:1, b:2, DIRECT"},
        AttemptsCase{"ScriptWithoutDirect", Scripted("PROXY a:1", Manual(false, "")), "update.example.com", "a:1"},
        AttemptsCase{"ScriptOverBypass", Scripted("PROXY a:1", Manual(true, "proxy:8080", "*")),
                     "update.example.com", "a:1"},
        AttemptsCase{"ScriptDirect", Scripted("DIRECT", Manual(true, "proxy:8080")), "update.example.com",
                     "DIRECT"},
        // A failed script or detection leaves the manual setting.
        AttemptsCase{"ScriptFailed", Scripted("", Manual(true, "proxy:8080")), "update.example.com",
                     "proxy:8080, DIRECT"},
        AttemptsCase{"ScriptFailedNoManual", Scripted("", Manual(false, "proxy:8080")), "update.example.com",
                     "DIRECT"},
        AttemptsCase{"ScriptUnusable", Scripted("SOCKS s:1080", Manual(true, "http=p:3128")), "update.example.com",
                     "p:3128, DIRECT"}),
    [](const ::testing::TestParamInfo<AttemptsCase>& info) { return std::string(info.param.label); });

}  // namespace
