// The version check's outcomes over the replies a server may give: the
// message and caption shown, LatestVersion, Phase, and what follows (nothing,
// the download, or the fallback attempt). Every reply is also relayed one
// byte per write and with its body 200 ms behind its head, as proxies and
// slow links deliver it: the outcome must not depend on how it came.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "client/version_reply.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "support/machine_test.h"
#include "texts.h"

namespace qmtest {
namespace {

std::string Box(const char* caption, const std::string& text) { return std::string(caption) + "|" + text; }
std::string UpToDate(const std::string& version) {
  return Box(kCaptionConfirm, kUpToDatePrefix + version + kUpToDateSuffix);
}
const std::string kServerFaultBox = Box(kCaptionWarning, kServerFault);
const std::string kNotInstalledBox = Box(kCaptionWarning, kNotInstalled);
const std::string kAlreadyInstalledBox = Box(kCaptionInfo, kAlreadyInstalled);
const std::string kNetworkErrorBox = Box(kCaptionNotice, kNetworkError);

// A reply whose marker pieces travel behind a header that says "ret=" first.
const std::string kRetInHeader =
    "HTTP/1.1 200 OK\r\nX-Update: ret=0####1.10%%%%2.10!!!!\r\nContent-Length: 26\r\n\r\n"
    "ret=-1####1.00%%%%1.00!!!!";
// Without "####" the legacy version would run from the fourth byte of the
// block, line breaks of the head and all, up to "%%%%".
const std::string kNoHashes = PlainReply("ret=0%%%%2.10!!!!");

// What follows the check on a second connection.
enum class Then {
  Nothing,   // one connection only
  Download,  // the update is due: the package is requested (the test's server refuses it)
  Fallback,  // the attempt failed: the check again on port 80 (same reply), then the network error
};

struct CheckCase {
  const char* label;
  bool legacy;
  const char* installed;  // the registry's Version
  std::function<Reply()> reply;
  std::vector<std::string> boxes;  // shown by the check (and by the fallback)
  std::string latest;
  bool updateDue;
  Then then;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }

class VersionCheck : public UnsignedUpdateTest,
                     public ::testing::WithParamInterface<std::tuple<CheckCase, Reply::Shape>> {};

TEST_P(VersionCheck, Outcome) {
  const CheckCase& c = std::get<0>(GetParam());
  const Reply reply = c.reply().InShape(std::get<1>(GetParam()));
  FaultServer server(80);
  // A download that follows is answered with a page that is no package.
  const Reply refused = Reply().Write(PlainReply("Not Found", "HTTP/1.1 404 Not Found"));
  server.SetReplies({reply, c.then == Then::Fallback ? reply : refused});
  // A gated second half waits until the client has read once.
  OnReceive([&](int connection, int) {
    if (connection == 0) server.OpenGate(1);
  });
  LoadRegFixture("installed_later.reg");
  if (c.legacy) LoadRegFixture("legacy_system.reg");
  ApplyReg(InstalledVersionLines(c.installed));

  RunOutcome outcome = RunUpdate();

  std::vector<std::string> boxes = c.boxes;
  if (c.then != Then::Nothing) boxes.push_back(kNetworkErrorBox);
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(outcome.latestVersion, c.latest);
  EXPECT_EQ(outcome.updateDue, c.updateDue);
  EXPECT_EQ(outcome.ended, c.then != Then::Nothing) << "the program ends only after a network error";

  const int connections = c.then == Then::Nothing ? 1 : 2;
  ASSERT_TRUE(server.WaitConnectionEnded(connections - 1, 5000));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(connections));
  for (size_t i = 0; i < requests.size(); ++i) {
    const bool download = c.then == Then::Download && i == 1;
    const std::string line = download ? std::string("GET /download/c007/") + (c.legacy ? "DW1006.DL" : "DW1007B.DL")
                                      : "POST /download/sno/?SID=HB-0042&Ver=" + std::string(c.installed);
    EXPECT_EQ(requests[i].rfind(line + " HTTP/1.0\r\n", 0), 0u) << "request " << i << ": " << requests[i];
  }
}

Reply Replying(const std::string& bytes) { return Reply().Write(bytes); }

INSTANTIATE_TEST_SUITE_P(
    Replies, VersionCheck,
    ::testing::Combine(::testing::Values(
        CheckCase{"LegacyTakesTheLegacyVersion", true, "1.00",
                  [] { return Replying(PlainReply(VersionBody("0", "1.10", "2.10"))); }, {}, "1.10", true,
                  Then::Download},
        CheckCase{"LaterTakesTheLaterVersion", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("0", "1.10", "2.10"))); }, {}, "2.10", true,
                  Then::Download},
        CheckCase{"LaterUpToDate", false, "2.10",
                  [] { return Replying(PlainReply(VersionBody("0", "1.10", "2.10"))); }, {UpToDate("2.10")}, "2.10",
                  false, Then::Nothing},
        CheckCase{"LegacyWithTheLaterVersionIsDue", true, "2.10",
                  [] { return Replying(PlainReply(VersionBody("0", "1.10", "2.10"))); }, {}, "1.10", true,
                  Then::Download},
        CheckCase{"EqualVersionsWinOverANegativeStatus", false, "2.10",
                  [] { return Replying(PlainReply(VersionBody("-1", "2.10", "2.10"))); }, {UpToDate("2.10")}, "2.10",
                  false, Then::Nothing},
        CheckCase{"RefusedOnALegacySystem", true, "1.00",
                  [] { return Replying(PlainReply(VersionBody("-1", "1.10", "2.10"))); }, {kNotInstalledBox}, "1.10",
                  false, Then::Nothing},
        CheckCase{"RefusedWithoutARegisteredVersion", false, "default",
                  [] { return Replying(PlainReply(VersionBody("-1", "1.10", "2.10"))); }, {kNotInstalledBox}, "2.10",
                  false, Then::Nothing},
        CheckCase{"RefusedOnALaterSystemWithARegisteredVersion", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("-1", "1.10", "2.10"))); }, {kAlreadyInstalledBox},
                  "2.10", false, Then::Nothing},
        // A refusal needs no versions: the answer stands, and nothing is kept.
        CheckCase{"RefusedWithEmptyVersionsOnALaterSystem", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("-1", "", ""))); }, {kAlreadyInstalledBox}, "default",
                  false, Then::Nothing},
        CheckCase{"RefusedWithEmptyVersionsOnALegacySystem", true, "1.00",
                  [] { return Replying(PlainReply(VersionBody("-1", "", ""))); }, {kNotInstalledBox}, "default", false,
                  Then::Nothing},
        CheckCase{"RefusedWithALineBreakInTheVersion", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("-1", "1.10", "2.10\r\n"))); }, {kAlreadyInstalledBox},
                  "default", false, Then::Nothing},
        CheckCase{"LeadingBlankInTheStatusConverts", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody(" 5", "1.10", "2.10"))); }, {}, "2.10", true,
                  Then::Download},
        CheckCase{"TrailingBlankInTheStatusFailsBothAttempts", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("5 ", "1.10", "2.10"))); }, {}, "2.10", false,
                  Then::Fallback},
        CheckCase{"TrailingCrInTheStatusFailsBothAttempts", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("5\r", "1.10", "2.10"))); }, {}, "2.10", false,
                  Then::Fallback},
        CheckCase{"NoPercentsAreAServerFaultOnALegacySystem", true, "1.00",
                  [] { return Replying(PlainReply("ret=0####1.10!!!!")); }, {kServerFaultBox}, "default", false,
                  Then::Nothing},
        CheckCase{"NoBangsAreAServerFaultEvenWithoutAnInstalledVersion", false, "",
                  [] { return Replying(PlainReply("ret=0####1.10%%%%2.10")); }, {kServerFaultBox}, "default", false,
                  Then::Nothing},
        CheckCase{"NoHashesGiveALegacyVersionWithLineBreaks", true, "1.00", [] { return Replying(kNoHashes); },
                  {kServerFaultBox}, "default", false, Then::Nothing},
        CheckCase{"RetInAHeaderIsTheOneThatCounts", false, "1.00", [] { return Replying(kRetInHeader); }, {}, "2.10",
                  true, Then::Download},
        CheckCase{"MarkersAfterTheFirstReadAreGathered", false, "1.00",
                  [] {
                    std::string reply = PlainReply(VersionBody("0", "1.10", "2.10"));
                    size_t body = reply.find("ret=");
                    return Reply().Write(reply.substr(0, body)).Gate(1).Write(reply.substr(body));
                  },
                  {}, "2.10", true, Then::Download},
        CheckCase{"NoReplyWithinTheWait", false, "1.00", [] { return Reply().HoldOpen(); }, {kServerFaultBox},
                  "default", false, Then::Nothing},
        CheckCase{"ReplyAfterTheWait", false, "1.00",
                  [] {
                    return Reply()
                        .Pause(static_cast<int>(kTestWaitMs) + 400)
                        .Write(PlainReply(VersionBody("0", "1.10", "2.10")));
                  },
                  {kServerFaultBox}, "default", false, Then::Nothing},
        CheckCase{"ClosedWithoutAReply", false, "1.00", [] { return Reply::CloseAtOnce(); }, {kServerFaultBox},
                  "default", false, Then::Nothing},
        CheckCase{"ReplyWithoutRet", false, "1.00",
                  [] { return Replying(PlainReply("<html>Service Unavailable</html>", "HTTP/1.1 503 Unavailable")); },
                  {kServerFaultBox}, "default", false, Then::Nothing},
        CheckCase{"LineBreakInTheLatestVersionIsAServerFault", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("0", "1.10", "2.10\r\nX-Injected: 1\r\n"))); },
                  {kServerFaultBox}, "default", false, Then::Nothing},
        CheckCase{"ControlByteInTheOtherGroupDoesNotMatter", false, "1.00",
                  [] { return Replying(PlainReply(VersionBody("0", "1.10\t", "2.10"))); }, {}, "2.10", true,
                  Then::Download},
        // Each piece comes within the wait, but the whole reply takes longer
        // than twice the wait: the check stops there and judges what came.
        CheckCase{"TrickleLongerThanTwiceTheWaitIsCut", false, "1.00",
                  [] {
                    Reply reply;
                    reply.Write("HTTP/1.1 200 OK\r\n");
                    const int pieces = 3 * static_cast<int>(kTestWaitMs) / 100;  // three waits' worth
                    for (int piece = 0; piece < pieces; ++piece) reply.Pause(100).Write("X-Slow: " + std::to_string(piece) + "\r\n");
                    return reply.Write("\r\n" + VersionBody("0", "1.10", "2.10"));
                  },
                  {kServerFaultBox}, "default", false, Then::Nothing},
        // Headers a proxy added: the markers come behind a head of 16 KiB.
        CheckCase{"MarkersBehindAHeadOf16KiB", false, "1.00",
                  [] { return Replying(PaddedHead("HTTP/1.1 200 OK", "", kReplyHeadRoom) + VersionBody("0", "1.10", "2.10")); },
                  {}, "2.10", true, Then::Download},
        CheckCase{"MarkersBeyondTheReplysRoomAreAServerFault", false, "1.00",
                  [] { return Replying(PaddedHead("HTTP/1.1 200 OK", "", kVersionReplyRoom) + VersionBody("0", "1.10", "2.10")); },
                  {kServerFaultBox}, "default", false, Then::Nothing},
        CheckCase{"EmptyLatestVersionIsAServerFault", true, "1.00",
                  [] { return Replying(PlainReply(VersionBody("0", "", "2.10"))); }, {kServerFaultBox}, "default", false,
                  Then::Nothing}),
                       ::testing::ValuesIn(kAllShapes)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "_" + ShapeName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace qmtest
