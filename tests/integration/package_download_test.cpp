// The package download over the replies a server may give. Every failure
// ends in the closing steps with the network error; a success hands exactly
// the announced bytes to the installation. The progress window appears only
// once a first block has been accepted, and shows the rounded percentage.
// Every reply is also relayed one byte per write and with its body 200 ms
// behind its head: the outcome must not depend on how it came.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "client/reply_gathering.h"
#include "client/request_framing.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "platform/system.h"
#include "support/machine_test.h"
#include "texts.h"

namespace qmtest {
namespace {

const std::string kNetworkErrorBox = std::string(kCaptionNotice) + "|" + kNetworkError;
const std::string kPackage = PackageBytes(3000, 3);
const std::string kSlowPackage = PackageBytes(12000, 7);

// A reply head with the given Content-Length line (or none) under a status line.
std::string HeadWith(const std::string& statusLine, const std::string& lengthLine, size_t headSize = 1200) {
  return PaddedHead(statusLine, "Content-Type: application/octet-stream\r\n" + lengthLine, headSize);
}
std::string Head206(const std::string& lengthValue) {
  return HeadWith("HTTP/1.1 206 Partial Content", "Content-Length:" + lengthValue + "\r\n");
}

// The package after the head: a first part with the head, the rest later.
Reply Serving(const std::string& head, const std::string& body, size_t firstPart = 800) {
  firstPart = std::min(firstPart, body.size());
  Reply reply;
  reply.Write(head + body.substr(0, firstPart));
  if (firstPart < body.size()) reply.Pause(20).Write(body.substr(firstPart));
  return reply;
}

// The body after the first block, bytesPerStep every 100 ms.
Reply Trickling(const std::string& body, size_t bytesPerStep) {
  Reply reply;
  reply.Write(PackageHead(static_cast<int64_t>(body.size())) + body.substr(0, 800));
  for (size_t at = 800; at < body.size(); at += bytesPerStep) reply.Pause(100).Write(body.substr(at, bytesPerStep));
  return reply;
}

struct DownloadCase {
  const char* label;
  std::function<Reply()> reply;
  bool succeeds;
  std::string handedOver;  // the package the installation receives when it succeeds
  bool progressShown;      // the first block was accepted
  // Ended by the low-speed bound: no sooner than its window after the first
  // block, and well before the rest of the body could have come.
  bool endedByLowSpeedBound = false;
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.label; }

class PackageDownload : public UnsignedUpdateTest,
                        public ::testing::WithParamInterface<std::tuple<DownloadCase, Reply::Shape>> {};

TEST_P(PackageDownload, Outcome) {
  const DownloadCase& c = std::get<0>(GetParam());
  FaultServer server(80);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", "2.10"))),
                     c.reply().InShape(std::get<1>(GetParam()))});
  LoadRegFixture("installed_later.reg");

  // On the clock the bound is judged by: its whole milliseconds can end a
  // window up to one real millisecond short, and what comes before the first
  // block may take less than that.
  const uint64_t started = System().tickCountMs();
  RunOutcome outcome = RunUpdate();
  const uint64_t took = System().tickCountMs() - started;

  ASSERT_EQ(server.Connections(), 2) << "the download was not requested";
  if (c.endedByLowSpeedBound) {
    EXPECT_GE(took, kTestLowSpeedWindowMs);
    EXPECT_LT(took, 2 * kTestLowSpeedWindowMs) << "the trickle went on past the bound";
  }
  EXPECT_TRUE(outcome.updateDue);
  const std::vector<std::string>& timeline = Timeline();
  const bool shown = std::find(timeline.begin(), timeline.end(), "progress shown") != timeline.end();
  EXPECT_EQ(shown, c.progressShown);
  if (c.succeeds) {
    ASSERT_TRUE(HandedOver().has_value()) << "the installation did not begin";
    EXPECT_EQ(*HandedOver(), c.handedOver);
    EXPECT_GE(outcome.bytesReceived, static_cast<int32_t>(c.handedOver.size()));
    const std::vector<std::string> boxes = Boxes();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kNetworkErrorBox), 0);
  } else {
    EXPECT_FALSE(HandedOver().has_value()) << "a failed download reached the installation";
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNetworkErrorBox});
    EXPECT_TRUE(outcome.ended);
  }
  // The closing steps ran in every case.
  EXPECT_FALSE(outcome.progressShown);
  EXPECT_NE(std::find(timeline.begin(), timeline.end(), "progress hidden"), timeline.end());
  EXPECT_FALSE(outcome.socketActive);
  EXPECT_FALSE(outcome.socketStreamLeft);
  EXPECT_TRUE(outcome.launchOffered);
  EXPECT_TRUE(outcome.closeOffered);
  EXPECT_FALSE(outcome.updateOffered);
}

const std::string kHead206 = PackageHead(3000);

INSTANTIATE_TEST_SUITE_P(
    Replies, PackageDownload,
    ::testing::Combine(::testing::Values(
        DownloadCase{"PartialContentUntilTheServerCloses", [] { return Serving(kHead206, kPackage); }, true, kPackage,
                     true},
        DownloadCase{"PlainOk",
                     [] { return Serving(HeadWith("HTTP/1.0 200 OK", "Content-Length: 3000\r\n"), kPackage); }, true,
                     kPackage, true},
        DownloadCase{"FirstReadOfExactly1000Bytes",
                     [] { return Reply().Write(PaddedHead("HTTP/1.1 206 Partial Content", "Content-Length: 10\r\n", 990) +
                                               kPackage.substr(0, 10)); },
                     true, kPackage.substr(0, 10), true},
        DownloadCase{"FirstReadOf999Bytes",
                     [] { return Reply().Write(PaddedHead("HTTP/1.1 206 Partial Content", "Content-Length: 9\r\n", 990) +
                                               kPackage.substr(0, 9)); },
                     false, "", false},
        DownloadCase{"NotFoundPage",
                     [] { return Serving(HeadWith("HTTP/1.1 404 Not Found", "Content-Length: 3000\r\n"), kPackage); },
                     false, "", false},
        DownloadCase{"NotFoundAnywhereInTheFirstBlock",
                     [] { return Serving(PaddedHead("HTTP/1.1 206 Partial Content",
                                                    "X-Note: Not Found\r\nContent-Length: 3000\r\n", 1200),
                                         kPackage); },
                     false, "", false},
        DownloadCase{"HeaderEndMissing",
                     [] { return Reply().Write(PaddedHead("HTTP/1.1 206 Partial Content", "Content-Length: 3000\r\n",
                                                          1500).substr(0, 1498)); },
                     false, "", false},
        DownloadCase{"ContentLengthMissing", [] { return Serving(HeadWith("HTTP/1.1 206 Partial Content", ""), kPackage); },
                     false, "", false},
        DownloadCase{"ContentLengthNotANumber", [] { return Serving(Head206(" many"), kPackage); }, false, "", false},
        DownloadCase{"ContentLengthWithATrailingBlank", [] { return Serving(Head206(" 3000 "), kPackage); }, false, "",
                     false},
        DownloadCase{"ContentLengthWithLeadingBlanks", [] { return Serving(Head206("    3000"), kPackage); }, true,
                     kPackage, true},
        DownloadCase{"ContentLengthZero", [] { return Serving(Head206(" 0"), kPackage); }, false, "", false},
        DownloadCase{"ContentLengthNegative", [] { return Serving(Head206(" -5"), kPackage); }, false, "", false},
        DownloadCase{"RedirectOf1000BytesOrMore",
                     [] { return Serving(HeadWith("HTTP/1.1 302 Found",
                                                  "Location: http://127.0.0.1/elsewhere\r\nContent-Length: 3000\r\n"),
                                         kPackage); },
                     false, "", false},
        DownloadCase{"ServerError",
                     [] { return Serving(HeadWith("HTTP/1.1 500 Internal Server Error", "Content-Length: 3000\r\n"),
                                         kPackage); },
                     false, "", false},
        DownloadCase{"FewerBytesThanAnnounced", [] { return Serving(kHead206, kPackage.substr(0, 2000)); }, false, "",
                     true},
        DownloadCase{"MoreBytesThanAnnouncedInTheFirstBlock",
                     [] { return Reply().Write(PackageHead(100) + kPackage.substr(0, 300)); }, true,
                     kPackage.substr(0, 100), true},
        DownloadCase{"MoreBytesThanAnnouncedLater", [] { return Serving(kHead206, kPackage + PackageBytes(1000, 9)); },
                     true, kPackage, true},
        DownloadCase{"KeptOpenAfterTheBody",
                     [] { return Reply().Write(kHead206 + kPackage.substr(0, 800)).Write(kPackage.substr(800)).HoldOpen(); },
                     false, "", true},
        DownloadCase{"ResetInTheMiddleOfTheBody",
                     [] { return Reply().Write(kHead206 + kPackage.substr(0, 800)).Pause(50).Reset(); }, false, "",
                     true},
        DownloadCase{"NoDataWithinTheWait", [] { return Reply().HoldOpen(); }, false, "", false},
        DownloadCase{"ReplyAfterTheWait",
                     [] { return Reply().Pause(static_cast<int>(kTestWaitMs) + 400).Write(kHead206 + kPackage); },
                     false, "", false},
        DownloadCase{"ClosedWithoutAReply", [] { return Reply::CloseAtOnce(); }, false, "", false},
        DownloadCase{"HeadLongerThan1000Bytes", [] { return Serving(PackageHead(3000, 1800), kPackage); }, true,
                     kPackage, true},
        // 100 bytes a second: each piece well within the wait, the body far
        // below the 1 KiB a second the bound asks for.
        DownloadCase{"TrickleBelowTheLowSpeedBoundIsEnded", [] { return Trickling(kPackage, 10); }, false, "", true,
                     true},
        // 4 KB a second, four times the bound, over two of its windows.
        DownloadCase{"SlowLinkAboveTheLowSpeedBoundCompletes", [] { return Trickling(kSlowPackage, 400); }, true,
                     kSlowPackage, true},
        DownloadCase{"HeadOf16KiBFromAProxy",
                     [] { return Serving(PackageHead(3000, kReplyHeadRoom), kPackage); }, true, kPackage, true},
        DownloadCase{"HeadLongerThanItsRoom",
                     [] { return Serving(PackageHead(3000, kReplyHeadRoom + kReceiveBlockSize + 1), kPackage); },
                     false, "", false}),
                       ::testing::ValuesIn(kAllShapes)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "_" + ShapeName(std::get<1>(info.param));
    });

// --- the progress window ---------------------------------------------------

// The download's part of the timeline: from hiding the main window on.
std::vector<std::string> DownloadTimeline(const std::vector<std::string>& timeline) {
  auto start = std::find(timeline.begin(), timeline.end(), "main window hidden");
  return {start, timeline.end()};
}

class DownloadProgress : public UnsignedUpdateTest {
 protected:
  // Each bar position opens the server's next gate, so that every piece of
  // the body is a read of its own.
  void GateOnBar(FaultServer& server) {
    OnTimeline([&server, bars = 0](const std::string& entry) mutable {
      if (entry.rfind("progress ", 0) == 0 && entry != "progress shown" && entry != "progress hidden")
        server.OpenGate(++bars);
    });
  }
};

TEST_F(DownloadProgress, PercentRoundsHalvesToEven) {
  FaultServer server(80);
  const std::string body = PackageBytes(8, 5);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", "2.10"))),
                     Reply()
                         .Write(PackageHead(8) + body.substr(0, 1))  // 1 of 8: 12.5 shows 12
                         .Gate(1)
                         .Write(body.substr(1, 2))  // 3 of 8: 37.5 shows 38
                         .Gate(2)
                         .Write(body.substr(3))
                         .Gate(3)});
  GateOnBar(server);
  LoadRegFixture("installed_later.reg");

  RunUpdate();

  EXPECT_EQ(DownloadTimeline(Timeline()),
            (std::vector<std::string>{"main window hidden", "receive 1201", "progress shown", "progress 12",
                                      "receive 2", "progress 38", "messages", "receive 5", "progress 100", "messages",
                                      "receive 0", "progress 100", "messages", "progress hidden", "withdraw close",
                                      "withdraw update", "main window shown", "package handed over"}));
  ASSERT_TRUE(HandedOver().has_value());
  EXPECT_EQ(*HandedOver(), body);
}

TEST_F(DownloadProgress, AboveHundredIsGivenToTheBarAsIs) {
  FaultServer server(80);
  const std::string body = PackageBytes(16, 6);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", "2.10"))),
                     Reply().Write(PackageHead(8) + body.substr(0, 8)).Gate(1).Write(body.substr(8)).Gate(2)});
  GateOnBar(server);
  LoadRegFixture("installed_later.reg");

  RunUpdate();

  EXPECT_EQ(DownloadTimeline(Timeline()),
            (std::vector<std::string>{"main window hidden", "receive 1208", "progress shown", "progress 100",
                                      "receive 8", "progress 200", "messages", "receive 0", "progress 200", "messages",
                                      "progress hidden", "withdraw close", "withdraw update", "main window shown",
                                      "package handed over"}));
  ASSERT_TRUE(HandedOver().has_value());
  EXPECT_EQ(*HandedOver(), body.substr(0, 8));
}

TEST_F(DownloadProgress, RefusedFirstBlockNeverShowsTheProgressWindow) {
  FaultServer server(80);
  server.SetReplies({Reply().Write(PlainReply(VersionBody("0", "1.10", "2.10"))),
                     Reply().Write(PaddedHead("HTTP/1.1 206 Partial Content", "Content-Length: 8\r\n", 900) +
                                   PackageBytes(8))});
  LoadRegFixture("installed_later.reg");

  RunUpdate();

  EXPECT_EQ(DownloadTimeline(Timeline()),
            (std::vector<std::string>{"main window hidden", "receive 908", "progress hidden", "withdraw close",
                                      "withdraw update", "main window shown", "tell " + std::string(kCaptionNotice),
                                      "close", "offer launch", "offer close"}));
}

}  // namespace
}  // namespace qmtest
