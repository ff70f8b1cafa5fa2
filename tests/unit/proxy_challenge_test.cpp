// What the updater reads from a proxy's request for sign-in: the schemes in
// the proxy's order whatever their case or how the headers group them,
// Basic's realm, and the tokens of the logon schemes in base64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/proxy_sign_in.h"
#include "platform/base64.h"

namespace {

std::string Schemes(const std::string& headers) {
  std::string listed;
  for (const ProxyOffer& offer : ProxyOffers("HTTP/1.1 407 Proxy Authentication Required\r\n" + headers + "\r\n")) {
    static const char* const kNames[] = {"Negotiate", "NTLM", "Basic", "other"};
    listed += std::string(kNames[static_cast<int>(offer.scheme)]) + "(" + offer.data + ") ";
  }
  return listed;
}

TEST(ProxyChallenge, SchemesInTheProxysOrder) {
  const struct {
    const char* headers;
    const char* schemes;
  } cases[] = {
      {"Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n", "NTLM() Basic(realm=\"corp\") "},
      {"proxy-authenticate: negotiate\r\nPROXY-AUTHENTICATE:   basic   realm=x\r\n", "Negotiate() Basic(realm=x) "},
      {"Proxy-Authenticate: Negotiate, NTLM, Basic realm=\"a, b\"\r\n", "Negotiate() NTLM() Basic(realm=\"a, b\") "},
      {"Proxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n", "NTLM(TlRMTVNTUAACAAAA) "},
      {"Proxy-Authenticate: NTLM TlRMTVM=, Basic realm=\"r\", charset=\"UTF-8\"\r\n",
       "NTLM(TlRMTVM=) Basic(realm=\"r\", charset=\"UTF-8\") "},
      {"Proxy-Authenticate: Digest realm=\"x\", nonce=\"y\"\r\n", "other(realm=\"x\", nonce=\"y\") "},
      {"WWW-Authenticate: Basic realm=\"server\"\r\n", ""},
      {"X-Proxy-Authenticate: Basic realm=\"no\"\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Schemes(c.headers), c.schemes) << c.headers;
}

TEST(ProxyChallenge, HeadersAfterTheHeadAreNotRead) {
  const std::string reply = "HTTP/1.0 407 x\r\nContent-Length: 30\r\n\r\nProxy-Authenticate: Basic\r\n";
  EXPECT_TRUE(ProxyOffers(reply).empty());
}

TEST(ProxyChallenge, BasicRealm) {
  EXPECT_EQ(BasicRealm("realm=\"Quillmoor test proxy\""), "Quillmoor test proxy");
  EXPECT_EQ(BasicRealm("charset=\"UTF-8\", realm=\"a, b\""), "a, b");
  EXPECT_EQ(BasicRealm("REALM=plain"), "plain");
  EXPECT_EQ(BasicRealm(""), "");
  EXPECT_EQ(BasicRealm("myrealm=\"not this\""), "");
}

TEST(Base64, RoundTripsEveryLengthAndRefusesWhatIsNotBase64) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    std::string decoded;
    ASSERT_TRUE(Base64Decode(Base64Encode(bytes), &decoded)) << i;
    EXPECT_EQ(decoded, bytes) << i;
    bytes += static_cast<char>(i * 37 + 200);
  }
  EXPECT_EQ(Base64Encode("quill:moor-7Qx"), "cXVpbGw6bW9vci03UXg=");
  std::string out;
  for (const char* bad : {"ab$d", "a=bc", "abc===", "ab cd"}) EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
}

}  // namespace
