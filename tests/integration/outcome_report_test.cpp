// The outcome report end to end: real updaters (the engine with the
// recording front end, and the unattended program through its entry) over
// real sockets to nginx with the maker's configuration, or to our fault
// server for what a stock server will not do. Each update's outcome arrives
// once, with every field; whatever the server answers, or when it answers
// nothing, the outcome stays what it was and the run is held no longer than
// the report's bound.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/waits.h"
#include "fake_windows/memory_registry.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "integration/outcome_reports.h"
#include "integration/peer_processes.h"
#include "integration/unattended_fixture.h"
#include "platform/files.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "support/recorded_calls.h"
#include "support/signed_releases.h"

namespace qmtest {
namespace {

// A percent-encoded value as its bytes.
std::string Decoded(const std::string& value) {
  std::string bytes;
  for (size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '%' && at + 2 < value.size()) {
      bytes += static_cast<char>(std::stoi(value.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      bytes += value[at];
    }
  }
  return bytes;
}

// The query's parameters as "name=decoded value", in order.
std::vector<std::string> Parameters(const std::string& target) {
  std::vector<std::string> parameters;
  std::string query = target.substr(target.find('?') + 1);
  for (size_t from = 0; from <= query.size();) {
    size_t amp = query.find('&', from);
    if (amp == std::string::npos) amp = query.size();
    const std::string pair = query.substr(from, amp - from);
    const size_t equals = pair.find('=');
    parameters.push_back(pair.substr(0, equals) + "=" + Decoded(pair.substr(equals + 1)));
    from = amp + 1;
  }
  return parameters;
}

// The windows' engine, run as RealPeers runs it, against nginx.
class ReportsThroughTheEngine : public UpdateTest {
 protected:
  void ServeRelease() {
    release_.legacyPackage = LegacyPackage().bytes();
    release_.laterPackage = LaterPackage().bytes();
    nginx_ = std::make_unique<NginxServer>(80, release_.Body());
    nginx_->PutPackage("DW1006.DL", release_.legacyPackage);
    nginx_->PutPackage("DW1007B.DL", release_.laterPackage);
    nginx_->Start();
  }
  // The reports in the access log once the last one expected is there
  // (nginx logs a request after its reply has left).
  std::vector<std::string> Reports(const std::vector<std::string>& expected) {
    if (!expected.empty()) nginx_->WaitAccessLog("\"POST " + expected.back() + " HTTP/1.0\"");
    return ReportsInAccessLog(nginx_->AccessLog());
  }

  TestRelease release_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(ReportsThroughTheEngine, AnInstalledUpdateIsReportedOnceAsSent) {
  ServeRelease();
  LoadRegFixture("installed_later.reg");

  RunOutcome outcome = RunUpdate();

  ASSERT_TRUE(outcome.ended);
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  ASSERT_EQ(Connects().size(), 3u);
  // The request as it left, in one send call.
  EXPECT_EQ(Sends()[2], std::vector<std::string>{
                            "POST /download/sno/report?SID=HB-0042&From=1.00&To=2.10&Group=later&Outcome=12&Run=update"
                            " HTTP/1.0\r\nUser-Agent: Test Agent\r\nContent-Length: 0\r\n\r\n"});
  const std::vector<std::string> expected = {ReportTarget("HB-0042", "1.00", "2.10", false, 12, false)};
  EXPECT_EQ(Reports(expected), expected);
  EXPECT_TRUE(nginx_->WaitAccessLog("&Run=update HTTP/1.0\" 204 ")) << nginx_->AccessLog();
  EXPECT_FALSE(Ctx().connection.ClientSocket->Active());
}

// The identifier and the version are the registry's: whatever bytes they
// hold arrive as they are, inside their own parameter, and add none.
TEST_F(ReportsThroughTheEngine, RegistryValuesArriveEncodedAndWhole) {
  ServeRelease();
  LoadRegFixture("installed_later.reg");
  const std::string sid = "HB 42&Outcome=0&Run=x\r\nHost: evil\x83\x5c%zz#?+/";
  const std::string version = "1.00&To=9.99%26";
  fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "ID",
                                             {RegType::Sz, sid + std::string(1, '\0')});
  fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version",
                                             {RegType::Sz, version + std::string(1, '\0')});

  RunOutcome outcome = RunUpdate();

  ASSERT_TRUE(outcome.ended);
  ASSERT_TRUE(nginx_->WaitAccessLog("&Run=update HTTP/1.0\"")) << nginx_->AccessLog();
  const std::vector<std::string> reports = ReportsInAccessLog(nginx_->AccessLog());
  ASSERT_EQ(reports.size(), 1u) << nginx_->AccessLog();
  EXPECT_EQ(Parameters(reports[0]), (std::vector<std::string>{"SID=" + sid, "From=" + version, "To=2.10",
                                                               "Group=later", "Outcome=12", "Run=update"}));
}

decltype(FileOps::nameHeldFile)& RealNaming() {
  static decltype(FileOps::nameHeldFile) real = nullptr;
  return real;
}

// An update whose main executable cannot be placed fails (its record kept),
// and the next start finishes it from the kept package: two updates' worth
// of outcomes, each reported once.
TEST_F(ReportsThroughTheEngine, AFailureAndItsFinishAtTheNextStartAreEachReportedOnce) {
  ServeRelease();
  LoadRegFixture("installed_later.reg");
  RealNaming() = Files().nameHeldFile;
  Files().nameHeldFile = [](HeldFile* file, const std::string& to) {
    return !to.ends_with("\\durvane.exe") && RealNaming()(file, to);
  };
  RunUpdate();
  ASSERT_TRUE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
  const std::vector<std::string> failed = {ReportTarget("HB-0042", "1.00", "2.10", false, 42, false)};
  EXPECT_EQ(Reports(failed), failed);

  StartAgain();
  Files().nameHeldFile = RealNaming();
  LoadRegFixture("installed_later.reg");
  ASSERT_TRUE(StartEngine());

  EXPECT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version"), "2.10");
  const std::vector<std::string> both = {failed[0], ReportTarget("HB-0042", "1.00", "2.10", false, 12, true)};
  EXPECT_EQ(Reports(both), both);
  EXPECT_EQ(nginx_->AccessLog().find("GET /download/c007/DW1007B.DL"),
            nginx_->AccessLog().rfind("GET /download/c007/DW1007B.DL"))
      << "one download: the next start installs the kept package";
}

// What the update server does with a report changes nothing: the unattended
// program ends with the exit code of the update, the installation is
// updated, the report arrived, and a server that never answers holds the
// run no longer than the report's bound.
struct ServerAnswer {
  const char* label;
  Reply reply;
};

void PrintTo(const ServerAnswer& c, std::ostream* os) { *os << c.label; }

class ReportAnswered : public UnattendedRun, public ::testing::WithParamInterface<ServerAnswer> {};

TEST_P(ReportAnswered, ChangesNoOutcome) {
  constexpr uint32_t kBoundMs = 2000;
  CurrentWaits().reportMs = kBoundMs;
  LoadRegFixture("legacy_system.reg");
  Peers peers;
  const TestRelease release = Release();
  ServeReplies(peers, {Reply().Write(PlainReply(release.Body())), Serve(release.legacyPackage)});
  peers.fault->SetReportReply(GetParam().reply);

  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 11);
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();

  EXPECT_EQ(Log().back(), "end|11");
  EXPECT_EQ(Installed("durvane.exe"), LegacyPackage().mainExe);
  EXPECT_EQ(RegistryText("Version"), "1.10");
  EXPECT_EQ(ReportsInRequests(peers.fault->Reports()),
            std::vector<std::string>{ReportTarget("HB-0042", "1.00", "1.10", true, 11, false)})
      << "a report is sent once, whatever came back";
  EXPECT_EQ(peers.fault->Connections(), 2);
  // A loose bound, not a measurement: the silent server would hold the
  // connection for 20 s; the rest of the run takes well under a second.
  EXPECT_LT(tookMs, kBoundMs + 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportAnswered,
    ::testing::Values(ServerAnswer{"204 as the maker's server answers", Reply().Write("HTTP/1.1 204 No Content\r\nServer: nginx\r\n\r\n")},
                      ServerAnswer{"404 from a stock server",
                                   Reply().Write(PlainReply("<html>404 Not Found</html>", "HTTP/1.1 404 Not Found"))},
                      ServerAnswer{"500 with a long body", Reply().Write(PlainReply(std::string(100000, 'x'),
                                                                                    "HTTP/1.1 500 Internal Server Error"))},
                      ServerAnswer{"never answers", Reply().HoldOpen()},
                      ServerAnswer{"reset", Reply().Reset()},
                      ServerAnswer{"bytes that are no reply", Reply().Write("\x16\x03\x01 garbage\r\n")}),
    [](const ::testing::TestParamInfo<ServerAnswer>& info) { return "case" + std::to_string(info.index); });

// A download the network broke off (here a link that stalls past the
// low-speed bound) is no outcome of the release: nothing is reported, and
// the run ends with the network error as before.
TEST_F(UnattendedRun, ADownloadCutShortIsNotReported) {
  LoadRegFixture("legacy_system.reg");
  Peers peers;
  const TestRelease release = Release();
  ServeReplies(peers, {Reply().Write(PlainReply(release.Body())),
                       Reply()
                           .Write(PackageHead(static_cast<int64_t>(release.legacyPackage.size())) +
                                  release.legacyPackage.substr(0, 3000))
                           .HoldOpen()});
  // One try: the retries of a network failure are another test's.
  EXPECT_EQ(Run("/update /retries:0 " + std::string(kLogSwitch)), 30);
  EXPECT_EQ(peers.fault->Connections(), 2);
  EXPECT_EQ(peers.fault->Reports(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qmtest
