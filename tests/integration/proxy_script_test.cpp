// The way the system names for the version check's URL, by the user's proxy
// script (AutoConfigURL) or automatic detection, decides before the manual
// setting: the socket is aimed at the first way named, the others are tried
// in their order, and the update server directly once where none of them was
// DIRECT. Where the system names nothing (no script, a script that fails, an
// answer with no way this updater can take), the manual setting decides as
// it always has. The lookup is the platform's (WinHTTP under Windows, run
// under Wine by the end-to-end test); here its answer is the table's, and
// every connection is real.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "platform/proxy_lookup.h"
#include "support/machine_test.h"
#include "texts.h"

namespace qmtest {
namespace {

struct ScriptCase {
  const char* label;
  std::optional<std::string> answer;  // none: the system names nothing
  bool manualProxy;                   // the Internet settings' proxy at 127.0.0.1:8080 (refusing)
  std::vector<std::string> connects;
  const char* answeredBy;  // "proxy" (8888) or "server" (80)
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.label; }

// What the lookup was asked, and what it answers.
struct Lookup {
  static inline std::optional<std::string> answer;
  static inline std::vector<std::string> asked;
  static bool ProxyForUrl(const std::string& url, const std::string& autoConfigUrl, std::string* result) {
    asked.push_back(url + " " + autoConfigUrl);
    if (!answer) return false;
    *result = *answer;
    return true;
  }
};

std::vector<std::string> Targets(const std::vector<ConnectAttempt>& attempts) {
  std::vector<std::string> shown;
  for (const ConnectAttempt& a : attempts) shown.push_back(a.target + (a.connected ? " connected" : " refused"));
  return shown;
}

std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

class ProxyScript : public UnsignedUpdateTest, public ::testing::WithParamInterface<ScriptCase> {
 protected:
  void SetUp() override {
    UnsignedUpdateTest::SetUp();
    real_ = ProxyLookup();
    ProxyLookup().proxyForUrl = &Lookup::ProxyForUrl;
    Lookup::asked.clear();
  }
  void TearDown() override {
    ProxyLookup() = real_;
    UnsignedUpdateTest::TearDown();
  }
  ProxyLookupOps real_{};
};

TEST_P(ProxyScript, DecidesTheWayBeforeTheManualSetting) {
  const ScriptCase& c = GetParam();
  Lookup::answer = c.answer;
  RefusingPort manual(8080);
  RefusingPort deadProxy(8889);
  FaultServer proxy(8888);
  FaultServer server(80);
  const Reply upToDate = Reply().Write(PlainReply(VersionBody("0", "1.00", "1.00")));
  proxy.SetReplies({upToDate});
  server.SetReplies({upToDate});
  LoadRegFixture("installed_later.reg");
  if (c.manualProxy) LoadRegFixture("proxy_8080.reg");
  ApplyReg("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
           "\"AutoConfigURL\"=\"http://wpad.example.co.jp/proxy.pac\"\r\n");

  RunUpdate();

  EXPECT_EQ(Lookup::asked,
            std::vector<std::string>{"http://127.0.0.1/download/sno/ http://wpad.example.co.jp/proxy.pac"});
  EXPECT_EQ(Targets(Connects()), c.connects);
  const bool byProxy = std::string(c.answeredBy) == "proxy";
  const std::vector<std::string> requests = byProxy ? proxy.Requests() : server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(RequestLine(requests[0]), byProxy ? "POST http://127.0.0.1/download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0"
                                              : "POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0");
  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaptionConfirm) + "|" + kUpToDatePrefix + "1.00" +
                                              kUpToDateSuffix});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyScript,
    ::testing::Values(
        ScriptCase{"ProxyThenDirect", "PROXY 127.0.0.1:8888; DIRECT", false, {"127.0.0.1:8888 connected"}, "proxy"},
        ScriptCase{"SecondProxyWhenTheFirstRefuses",
                   "PROXY 127.0.0.1:8889; PROXY 127.0.0.1:8888; DIRECT",
                   false,
                   {"127.0.0.1:8889 refused", "127.0.0.1:8888 connected"},
                   "proxy"},
        ScriptCase{"DirectWhenTheProxyRefuses",
                   "PROXY 127.0.0.1:8889; DIRECT",
                   false,
                   {"127.0.0.1:8889 refused", "127.0.0.1:80 connected"},
                   "server"},
        ScriptCase{"ProxiesOnlyThenDirectOnce",
                   "PROXY 127.0.0.1:8889",
                   false,
                   {"127.0.0.1:8889 refused", "127.0.0.1:80 connected"},
                   "server"},
        // WinHTTP's own form of the list.
        ScriptCase{"WinHttpList", "127.0.0.1:8888;127.0.0.1:8889", false, {"127.0.0.1:8888 connected"}, "proxy"},
        ScriptCase{"DirectOverTheManualProxy", "DIRECT", true, {"127.0.0.1:80 connected"}, "server"},
        ScriptCase{"ScriptFailsTheManualProxyDecides",
                   std::nullopt,
                   true,
                   {"127.0.0.1:8080 refused", "127.0.0.1:80 connected"},
                   "server"},
        ScriptCase{"NothingUsableTheManualProxyDecides",
                   "SOCKS 127.0.0.1:1080",
                   true,
                   {"127.0.0.1:8080 refused", "127.0.0.1:80 connected"},
                   "server"},
        ScriptCase{"NoScriptNoProxy", std::nullopt, false, {"127.0.0.1:80 connected"}, "server"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qmtest
