// Squid as a company's proxy that wants to know who asks (squid.conf.in):
// a request without credentials is answered 407 with the schemes it takes,
// one with the user's Basic credentials reaches nginx and brings its reply
// back whole.
#include <gtest/gtest.h>

#include <string>

#include "integration/peer_processes.h"
#include "support/host_files.h"
#include "support/packages.h"

namespace qmtest {
namespace {

constexpr uint16_t kSquidPort = 3128;
const std::string kPackagePath = "/download/c007/DW1007B.DL";

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string Head(const std::string& reply) { return reply.substr(0, reply.find("\r\n\r\n") + 2); }

std::string Body(const std::string& reply) {
  const size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

std::string GetThroughProxy(const std::string& extraLines) {
  return ExchangeWith(kSquidPort, "GET http://127.0.0.1" + kPackagePath + " HTTP/1.0\r\n" + extraLines + "\r\n");
}

std::string Credentials(const SquidProxy& squid) {
  return ProxyBasicAuthorizationLine(squid.Credentials().user, squid.Credentials().password);
}

class SquidPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx_.PutPackage("DW1007B.DL", package_);
    nginx_.Start();
  }
  const std::string package_ = PackageBytes(20000, 3);
  NginxServer nginx_{80, NginxServer::Versions{}};
};

TEST_F(SquidPeer, WithoutCredentialsAsksForBasicAndForwardsNothing) {
  SquidProxy squid(kSquidPort);

  const std::string reply = GetThroughProxy("");

  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 407 Proxy Authentication Required") << reply;
  EXPECT_NE(Head(reply).find("\r\nProxy-Authenticate: Basic realm=\"Quillmoor test proxy\"\r\n"), std::string::npos)
      << Head(reply);
  EXPECT_EQ(Head(reply).find("NTLM"), std::string::npos) << Head(reply);
  EXPECT_TRUE(squid.WaitAccessLog(" TCP_DENIED/407 ")) << squid.AccessLog();
  EXPECT_EQ(nginx_.AccessLog(), "");
}

TEST_F(SquidPeer, WithCredentialsBringsNginxsReplyWhole) {
  SquidProxy squid(kSquidPort);

  const std::string reply = GetThroughProxy(Credentials(squid));

  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK") << Head(reply) << squid.CacheLog();
  EXPECT_NE(Head(reply).find("\r\nContent-Length: 20000\r\n"), std::string::npos) << Head(reply);
  EXPECT_TRUE(Body(reply) == package_) << Body(reply).size() << " bytes";
  EXPECT_TRUE(nginx_.WaitAccessLog("\"GET " + kPackagePath + " HTTP/1.1\" 200 20000")) << nginx_.AccessLog();
  // Logged under the user it proved to be.
  EXPECT_TRUE(squid.WaitAccessLog(" " + squid.Credentials().user + " HIER_DIRECT/127.0.0.1 "))
      << squid.AccessLog();
}

TEST_F(SquidPeer, WrongCredentialsAreAskedForAgain) {
  SquidProxy squid(kSquidPort);
  const std::string user = squid.Credentials().user;
  const std::string password = squid.Credentials().password;
  const std::string right = Credentials(squid);

  const std::string lines[] = {
      ProxyBasicAuthorizationLine(user, password + "x"),
      ProxyBasicAuthorizationLine(user + "x", password),
      "Proxy-Authorization: Bearer " + right.substr(right.find("Basic ") + 6),
      // The right credentials, but for the origin server, not the proxy.
      right.substr(right.find("Authorization: ")),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(StatusLine(GetThroughProxy(line)), "HTTP/1.1 407 Proxy Authentication Required");
  }
  EXPECT_EQ(nginx_.AccessLog(), "");
}

// With NTLM offered as well (through Squid's test helper, which takes any
// NTLM credentials), the 407 names NTLM first; Basic still works, and so
// does a whole NTLM handshake, here curl's.
TEST_F(SquidPeer, NtlmIsOfferedFirstAndItsHandshakeGoesThrough) {
  SquidProxy::Options options;
  options.ntlm = true;
  SquidProxy squid(kSquidPort, options);

  const std::string head = Head(GetThroughProxy(""));
  const size_t ntlm = head.find("\r\nProxy-Authenticate: NTLM\r\n");
  const size_t basic = head.find("\r\nProxy-Authenticate: Basic ");
  ASSERT_NE(ntlm, std::string::npos) << head;
  ASSERT_NE(basic, std::string::npos) << head;
  EXPECT_LT(ntlm, basic);

  EXPECT_EQ(StatusLine(GetThroughProxy(Credentials(squid))), "HTTP/1.1 200 OK");

  TempFolder out("curl");
  const int status = RunCommand({FindProgram("curl"), "--silent", "--show-error", "--fail", "--proxy-ntlm",
                                 "--proxy-user", "DOMAIN\\anyone:anything", "--proxy",
                                 "http://127.0.0.1:" + std::to_string(kSquidPort), "--output", out / "body",
                                 "http://127.0.0.1" + kPackagePath},
                                out / "curl.log", 10000);
  EXPECT_EQ(status, 0) << ReadHostFile(out.Path() / "curl.log") << squid.AccessLog();
  EXPECT_TRUE(ReadHostFile(out.Path() / "body") == package_);
  // Forwarded under the NTLM user (the test helper logs the name as it
  // likes it, with the domain).
  ASSERT_TRUE(squid.WaitAccessLog("anyone")) << squid.AccessLog();
  const std::string log = squid.AccessLog();
  const size_t user = log.find("anyone");
  const size_t before = log.rfind('\n', user);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  const std::string line = log.substr(start, log.find('\n', user) - start);
  EXPECT_NE(line.find(" TCP_MISS/200 "), std::string::npos) << line;
  EXPECT_NE(line.find(" HIER_DIRECT/127.0.0.1 "), std::string::npos) << line;
}

}  // namespace
}  // namespace qmtest
