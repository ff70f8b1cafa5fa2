// The two requests on the wire, byte for byte as the server receives them,
// and the send calls that carried them: one per line, no Host header, no body.
#include <gtest/gtest.h>

#include "fake_windows/memory_registry.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "support/machine_test.h"
#include "texts.h"

namespace qmtest {
namespace {

constexpr char kAccept[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";

std::vector<std::string> VersionCheckLines(const std::string& target) {
  return {"POST " + target + " HTTP/1.0\r\n", "User-Agent: Test Agent\r\n", "Range: bytes=0-\r\n",
          "Keep-Alive: 300\r\n", kAccept, "\r\n"};
}

std::vector<std::string> DownloadLines(const std::string& target) {
  return {"GET " + target + " HTTP/1.0\r\n", "Pragma: no-cache\r\n", "Connection: close\r\n",
          "User-Agent: Test Agent\r\n", "Range: bytes=0-\r\n", "Keep-Alive: 300\r\n", kAccept, "\r\n"};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

struct FramingCase {
  const char* label;
  bool proxy;
  bool legacy;
  const char* targetPrefix;  // what comes before the path: "" or "http://<host>"
  const char* package;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.label; }

class RequestFraming : public UnsignedUpdateTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(RequestFraming, EachRequestByteForByte) {
  const FramingCase& c = GetParam();
  FaultServer server(c.proxy ? 8080 : 80);
  const std::string package = PackageBytes(3000);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", "2.10"))),
                     Reply().Write(PackageHead(3000) + package.substr(0, 1000)).Write(package.substr(1000))});
  LoadRegFixture("installed_later.reg");
  if (c.proxy) LoadRegFixture("proxy_8080.reg");
  if (c.legacy) LoadRegFixture("legacy_system.reg");

  RunUpdate();
  ASSERT_TRUE(server.WaitConnectionEnded(1, 5000));

  const std::string prefix = c.targetPrefix;
  const auto check = VersionCheckLines(prefix + "/download/sno/?SID=HB-0042&Ver=1.00");
  const auto download = DownloadLines(prefix + "/download/c007/" + c.package);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Joined(check));
  EXPECT_EQ(requests[1], Joined(download));
  // The package is no package: the update ends as damaged, and says so in
  // one send, the way the check went.
  const std::string report = "POST " + prefix + "/download/sno/report?SID=HB-0042&From=1.00&To=" +
                             (c.legacy ? "1.10" : "2.10") + "&Group=" + (c.legacy ? "legacy" : "later") +
                             "&Outcome=40&Run=update HTTP/1.0\r\nUser-Agent: Test Agent\r\nContent-Length: 0\r\n\r\n";
  EXPECT_EQ(server.Reports(), std::vector<std::string>{report});
  ASSERT_EQ(Sends().size(), 3u);
  EXPECT_EQ(Sends()[0], check);
  EXPECT_EQ(Sends()[1], download);
  EXPECT_EQ(Sends()[2], std::vector<std::string>{report});
  ASSERT_TRUE(HandedOver().has_value());
  EXPECT_EQ(*HandedOver(), package);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RequestFraming,
    ::testing::Values(FramingCase{"OriginFormDirect", false, false, "", "DW1007B.DL"},
                      FramingCase{"OriginFormDirectLegacy", false, true, "", "DW1006.DL"},
                      FramingCase{"AbsoluteFormThroughProxy", true, false, "http://127.0.0.1", "DW1007B.DL"},
                      FramingCase{"AbsoluteFormThroughProxyLegacy", true, true, "http://127.0.0.1", "DW1006.DL"}),
    [](const auto& info) { return std::string(info.param.label); });

// A version with a line break must never reach the wire as one: a reply that
// offers it is refused and leaves nothing behind, and one already in the
// registry travels percent-encoded inside the request line.
class RequestSmuggling : public UnsignedUpdateTest {};

TEST_F(RequestSmuggling, ALatestVersionWithALineBreakIsRefusedAndNeverSent) {
  FaultServer server(80);
  const std::string smuggled = "2.10 HTTP/1.0\r\n\r\nGET /planted";
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", smuggled))),
                     Reply().Write(PlainReply(VersionBody("0", "1.00", "1.00")))});
  LoadRegFixture("installed_later.reg");

  RunUpdate(2);
  ASSERT_TRUE(server.WaitConnectionEnded(1, 5000));

  EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string(kCaptionWarning) + "|" + kServerFault,
                                               std::string(kCaptionConfirm) + "|" + kUpToDatePrefix + "1.00" +
                                                   kUpToDateSuffix}));
  RegValue version;
  ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version",
                                                  &version));
  EXPECT_EQ(version.data, std::string("1.00", 5));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], Joined(VersionCheckLines("/download/sno/?SID=HB-0042&Ver=1.00")));
}

TEST_F(RequestSmuggling, ControlBytesFromTheRegistryArePercentEncoded) {
  FaultServer server(80);
  // A refusal, so that the check is the only request.
  server.SetReplies({Reply().Write(PlainReply(VersionBody("-1", "1.10", "2.10")))});
  LoadRegFixture("installed_later.reg");
  const std::string key = "Software\\Hobrin\\Durvane v1.0";
  fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, key, "ID", fake_windows::RegSz("HB 42\t"));
  fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, key, "Version",
                                      fake_windows::RegSz("1.00\r\nHost: elsewhere\x7f"));

  RunUpdate();
  ASSERT_TRUE(server.WaitConnectionEnded(0, 5000));

  ASSERT_EQ(Sends().size(), 1u);
  EXPECT_EQ(Sends()[0], VersionCheckLines("/download/sno/?SID=HB%2042%09&Ver=1.00%0D%0AHost:%20elsewhere%7F"));
}

}  // namespace
}  // namespace qmtest
