// Which connections the Update command makes, in which order and form: the
// prepared target first, one fallback to the update server on port 80, then
// the download over the target that answered.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "support/machine_test.h"
#include "texts.h"

namespace qmtest {
namespace {

const std::string kNetworkErrorBox = std::string(kCaptionNotice) + "|" + kNetworkError;
const std::string kServerFaultBox = std::string(kCaptionWarning) + "|" + kServerFault;
const std::string kUpToDate100Box = std::string(kCaptionConfirm) + "|" + kUpToDatePrefix + "1.00" + kUpToDateSuffix;

std::vector<std::string> Targets(const std::vector<ConnectAttempt>& attempts) {
  std::vector<std::string> shown;
  for (const ConnectAttempt& a : attempts) shown.push_back(a.target + (a.connected ? " connected" : " refused"));
  return shown;
}

std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n") + 2); }

using ConnectionSequence = UnsignedUpdateTest;

// The tests shorten every socket wait; the program ships with 30 seconds.
TEST(ShippedWaits, AreThirtySeconds) { EXPECT_EQ(kShippedSocketWaitMs, 30000u); }

TEST_F(ConnectionSequence, NoProxyAndNoServerTriesPort80TwiceThenReportsTheNetwork) {
  LoadRegFixture("installed_later.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Targets(Connects()), (std::vector<std::string>{"127.0.0.1:80 refused", "127.0.0.1:80 refused"}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{kNetworkErrorBox});
  EXPECT_TRUE(outcome.ended);
  EXPECT_FALSE(outcome.mainWindowShown);
  EXPECT_FALSE(outcome.updateDue);
}

TEST_F(ConnectionSequence, RefusingProxyFallsBackToADirectOriginFormRequest) {
  RefusingPort proxy(8080);
  FaultServer server(80);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.00", "1.00")))});
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Targets(Connects()), (std::vector<std::string>{"127.0.0.1:8080 refused", "127.0.0.1:80 connected"}));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(RequestLine(server.Requests()[0]), "POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\r\n");
  EXPECT_EQ(Boxes(), std::vector<std::string>{kUpToDate100Box});
  EXPECT_FALSE(outcome.ended);
}

TEST_F(ConnectionSequence, ProxyErrorPageShowsTheServerFaultWithoutFallback) {
  FaultServer proxy(8080);
  const std::string page =
      "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1>"
      "<p>Unable to connect to the update server.</p></body></html>";
  proxy.SetReplies({Reply().Write(PlainReply(page, "HTTP/1.0 502 Bad Gateway"))});
  FaultServer direct(80);
  direct.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.00", "1.00")))});
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Targets(Connects()), std::vector<std::string>{"127.0.0.1:8080 connected"});
  EXPECT_EQ(direct.Connections(), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kServerFaultBox});
  // The window stays as it was, Update still offered.
  EXPECT_FALSE(outcome.ended);
  EXPECT_TRUE(outcome.mainWindowShown);
  EXPECT_TRUE(outcome.updateOffered);
  EXPECT_FALSE(outcome.updateDue);
}

TEST_F(ConnectionSequence, ProxyReplyThatFailsTheCheckFallsBackDirect) {
  // A status that is not a number raises inside the check: the attempt
  // failed, and the direct connection answers instead.
  FaultServer proxy(8080);
  proxy.SetReplies({Reply().Write(PlainReply(VersionBody("none", "1.10", "2.10")))});
  FaultServer direct(80);
  direct.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.00", "1.00")))});
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Targets(Connects()), (std::vector<std::string>{"127.0.0.1:8080 connected", "127.0.0.1:80 connected"}));
  ASSERT_EQ(direct.Requests().size(), 1u);
  EXPECT_EQ(RequestLine(direct.Requests()[0]), "POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\r\n");
  EXPECT_EQ(Boxes(), std::vector<std::string>{kUpToDate100Box});
  EXPECT_EQ(outcome.latestVersion, "1.00");
  EXPECT_FALSE(outcome.ended);
}

TEST_F(ConnectionSequence, UpdateFoundThroughTheFallbackDownloadsDirectly) {
  RefusingPort proxy(8080);
  FaultServer server(80);
  const std::string package = PackageBytes(2500, 7);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", "2.10"))),
                     Reply().Write(PackageHead(2500) + package)});
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");

  RunOutcome outcome = RunUpdate();

  // The check falls back, the download and the outcome report go where it
  // got through.
  EXPECT_EQ(Targets(Connects()), (std::vector<std::string>{"127.0.0.1:8080 refused", "127.0.0.1:80 connected",
                                                           "127.0.0.1:80 connected", "127.0.0.1:80 connected"}));
  EXPECT_EQ(server.Reports().size(), 1u);
  ASSERT_TRUE(server.WaitConnectionEnded(1, 5000));
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(RequestLine(server.Requests()[1]), "GET /download/c007/DW1007B.DL HTTP/1.0\r\n");
  EXPECT_TRUE(outcome.updateDue);
  EXPECT_EQ(outcome.latestVersion, "2.10");
  ASSERT_TRUE(HandedOver().has_value());
  EXPECT_EQ(*HandedOver(), package);
}

}  // namespace
}  // namespace qmtest
