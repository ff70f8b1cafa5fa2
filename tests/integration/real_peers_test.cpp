// The updater against the real peers it meets in the field: nginx with the
// maker's configuration of deploy/nginx, reached directly on port 80 or
// through tinyproxy as the user's proxy.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "fake_windows/memory_registry.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "integration/peer_processes.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "support/recorded_calls.h"
#include "support/signed_releases.h"
#include "texts.h"

namespace qmtest {
namespace {

std::string UpToDateBox(const std::string& version) {
  return std::string(kCaptionConfirm) + "|" + kUpToDatePrefix + version + kUpToDateSuffix;
}

// The shipped configuration serves a release signed as a maker signs it.
class RealPeers : public UpdateTest {
 protected:
  // nginx on the update server's port, serving this later system's package
  // and the signed reply that names it with these versions.
  std::unique_ptr<NginxServer> StartNginx(const NginxServer::Versions& versions, const std::string& package) {
    TestRelease release;
    release.status = versions.status;
    release.legacyVersion = versions.legacyLatest;
    release.laterVersion = versions.laterLatest;
    release.legacyPackage = "not this one";
    release.laterPackage = package;
    auto nginx = std::make_unique<NginxServer>(80, release.Body());
    nginx->PutPackage("DW1007B.DL", release.laterPackage);
    nginx->PutPackage("DW1006.DL", release.legacyPackage);
    nginx->Start();
    return nginx;
  }
};

TEST_F(RealPeers, NginxSaysUpToDate) {
  auto nginx = StartNginx({"0", "1.00", "1.00"}, PackageBytes(5000));
  LoadRegFixture("installed_later.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox("1.00")});
  EXPECT_FALSE(outcome.updateDue);
  EXPECT_TRUE(nginx->WaitAccessLog("\"POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\" 200 "))
      << nginx->AccessLog();
}

TEST_F(RealPeers, NginxRefusesWithANegativeStatus) {
  auto nginx = StartNginx({"-1", "1.10", "2.10"}, PackageBytes(5000));
  LoadRegFixture("installed_later.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaptionInfo) + "|" + kAlreadyInstalled});
  EXPECT_EQ(outcome.latestVersion, "2.10");
  EXPECT_FALSE(outcome.updateDue);
}

TEST_F(RealPeers, DirectDownloadFromNginxHandsOverTheWholeFile) {
  // Larger than one receive block many times over, with zero bytes inside.
  const std::string package = PackageBytes(300000, 4);
  auto nginx = StartNginx({"0", "1.10", "2.10"}, package);
  LoadRegFixture("installed_later.reg");

  RunOutcome outcome = RunUpdate();

  ASSERT_TRUE(HandedOver().has_value()) << nginx->ErrorLog();
  EXPECT_EQ(HandedOver()->size(), package.size());
  EXPECT_TRUE(*HandedOver() == package);
  EXPECT_EQ(outcome.latestVersion, "2.10");
  // The Range header of the request makes nginx answer 206.
  EXPECT_TRUE(nginx->WaitAccessLog("\"GET /download/c007/DW1007B.DL HTTP/1.0\" 206 300000"))
      << nginx->AccessLog();
}

// tinyproxy relays a reply in pieces: the status line, each header line and
// the body with send calls of their own, so a first read often holds only the
// status line. Nothing here waits for the proxy to catch up.
TEST_F(RealPeers, ThroughTinyproxyTheCheckSaysUpToDate) {
  auto nginx = StartNginx({"0", "1.00", "1.00"}, PackageBytes(5000));
  TinyProxy proxy(8080);
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox("1.00")}) << proxy.Log();
  ASSERT_EQ(Connects().size(), 1u);
  EXPECT_EQ(Connects()[0].target, "127.0.0.1:8080");
  // Absolute form to the proxy, origin form from the proxy to nginx.
  EXPECT_EQ(Sends()[0][0], "POST http://127.0.0.1/download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\r\n");
  EXPECT_TRUE(nginx->WaitAccessLog("\"POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\" 200"))
      << nginx->AccessLog();
  EXPECT_FALSE(outcome.ended);
}

TEST_F(RealPeers, ThroughTinyproxyAWholeUpdateIsInstalled) {
  const LaterPackage package;
  auto nginx = StartNginx({"0", "1.10", "2.10"}, package.bytes());
  TinyProxy proxy(8080);
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");

  RunOutcome outcome = RunUpdate();

  ASSERT_TRUE(HandedOver().has_value()) << proxy.Log() << nginx->ErrorLog();
  EXPECT_TRUE(*HandedOver() == package.bytes());
  ASSERT_EQ(Connects().size(), 3u);
  EXPECT_EQ(Connects()[1].target, "127.0.0.1:8080");
  EXPECT_EQ(Sends()[1][0], "GET http://127.0.0.1/download/c007/DW1007B.DL HTTP/1.0\r\n");
  // The outcome report goes the same way, and the proxy hands it on.
  EXPECT_EQ(Connects()[2].target, "127.0.0.1:8080");
  ASSERT_EQ(Sends()[2].size(), 1u);
  EXPECT_TRUE(Sends()[2][0].starts_with(
      "POST http://127.0.0.1/download/sno/report?SID=HB-0042&From=1.00&To=2.10&Group=later&Outcome=12&Run=update "))
      << Sends()[2][0];
  EXPECT_TRUE(nginx->WaitAccessLog("\"POST /download/sno/report?SID=HB-0042&From=1.00&To=2.10&Group=later&Outcome=12"
                                   "&Run=update HTTP/1.0\" 204 "))
      << nginx->AccessLog();
  EXPECT_TRUE(nginx->WaitAccessLog("\"GET /download/c007/DW1007B.DL HTTP/1.0\" 206"))
      << nginx->AccessLog();

  // The installation ran to its end: the new main executable is in place,
  // the registry names the new version, and the companion updater takes over.
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  EXPECT_TRUE(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe") == package.mainExe);
  RegValue version;
  ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version",
                                                  &version));
  EXPECT_EQ(version.data, std::string("2.10", 5));
  ASSERT_EQ(ExecutedCommands().size(), 1u);
  EXPECT_EQ(ExecutedCommands()[0].program, "C:\\Durvane\\durupdate.exe");
  EXPECT_EQ(ExecutedCommands()[0].commandLine, "\"C:\\Durvane\\durupdate.exe\" tekhulbz");
  EXPECT_TRUE(outcome.ended);
}

// The Internet settings with one proxy per protocol, as Windows writes them
// when the user names a proxy for each: the proxy for HTTP is tinyproxy, the
// one for HTTPS a server that records who comes; only tinyproxy is asked,
// wherever the HTTP entry stands in the list.
TEST_F(RealPeers, PerProtocolSettingGoesThroughTheHttpProxy) {
  const char* const values[] = {
      "http=127.0.0.1:8080;https=127.0.0.1:8443;ftp=127.0.0.1:2121",
      "https=127.0.0.1:8443;ftp=127.0.0.1:2121;http=http://127.0.0.1:8080",
  };
  auto nginx = StartNginx({"0", "1.00", "1.00"}, PackageBytes(5000));
  TinyProxy proxy(8080);
  FaultServer httpsProxy(8443);
  for (const char* value : values) {
    SCOPED_TRACE(value);
    StartAgain();
    LoadRegFixture("installed_later.reg");
    ApplyReg(std::string("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n") +
             "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"" + value + "\"\r\n");

    RunOutcome outcome = RunUpdate();

    EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox("1.00")}) << proxy.Log();
    ASSERT_EQ(Connects().size(), 1u);
    EXPECT_EQ(Connects()[0].target, "127.0.0.1:8080");
    EXPECT_TRUE(Connects()[0].connected);
    EXPECT_EQ(Sends()[0][0], "POST http://127.0.0.1/download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\r\n");
    EXPECT_FALSE(outcome.ended);
  }
  // Each check reached nginx by way of tinyproxy, none by the other proxy.
  EXPECT_EQ(httpsProxy.Connections(), 0);
  EXPECT_TRUE(nginx->WaitAccessLog("\"POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\" 200"));
  const std::string log = proxy.Log();
  size_t relayed = 0;
  for (size_t at = 0; (at = log.find("Request (file descriptor", at)) != std::string::npos; ++at) ++relayed;
  EXPECT_EQ(relayed, 2u) << log;
}

// The update server on the bypass list: the check goes to it directly, and
// the proxy, though it answers, sees nothing.
TEST_F(RealPeers, BypassListSendsTheUpdateServerPastTheProxy) {
  auto nginx = StartNginx({"0", "1.00", "1.00"}, PackageBytes(5000));
  FaultServer proxy(8080);
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");
  ApplyReg(
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
      "\"ProxyOverride\"=\"*.intranet;127.0.0.*;<local>\"\r\n");

  RunOutcome outcome = RunUpdate();

  EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox("1.00")});
  ASSERT_EQ(Connects().size(), 1u);
  EXPECT_EQ(Connects()[0].target, "127.0.0.1:80");
  EXPECT_EQ(Sends()[0][0], "POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\r\n");
  EXPECT_EQ(proxy.Connections(), 0);
  EXPECT_TRUE(nginx->WaitAccessLog("\"POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\" 200"));
  EXPECT_FALSE(outcome.ended);
}

// Some corporate proxies and security gateways add kilobytes of headers of
// their own; with them the signed reply's statement travels behind a head of
// that size, and so does the package. 4 KB is what one such gateway was seen
// to add, 12 KB a chain of them.
class AddedHeaders : public RealPeers, public ::testing::WithParamInterface<size_t> {};

TEST_P(AddedHeaders, ThroughTinyproxyAWholeUpdateIsInstalled) {
  const LaterPackage package;
  TestRelease release;
  release.legacyPackage = "not this one";
  release.laterPackage = package.bytes();
  NginxServer nginx(80, release.Body());
  nginx.PutPackage("DW1007B.DL", release.laterPackage);
  nginx.PutPackage("DW1006.DL", release.legacyPackage);
  nginx.AddHeaders(GetParam());
  nginx.Start();
  TinyProxy proxy(8080);
  LoadRegFixture("installed_later.reg");
  LoadRegFixture("proxy_8080.reg");
  std::map<int, size_t> received;  // bytes per connection
  OnReceive([&](int connection, int bytes) { received[connection] += static_cast<size_t>(std::max(bytes, 0)); });

  RunOutcome outcome = RunUpdate();

  // The version reply came whole, the added headers before its body.
  EXPECT_GE(received[0], GetParam() + release.Body().size());
  ASSERT_TRUE(HandedOver().has_value()) << (Boxes().empty() ? "no box" : Boxes()[0]) << "\n"
                                        << proxy.Log() << nginx.ErrorLog();
  EXPECT_TRUE(*HandedOver() == package.bytes());
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  EXPECT_TRUE(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe") == package.mainExe);
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(nginx.WaitAccessLog("\"POST /download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\" 200")) << nginx.AccessLog();
  EXPECT_TRUE(nginx.WaitAccessLog("\"GET /download/c007/DW1007B.DL HTTP/1.0\" 206")) << nginx.AccessLog();
}

INSTANTIATE_TEST_SUITE_P(Gateways, AddedHeaders, ::testing::Values(size_t{4096}, size_t{12288}),
                         [](const auto& info) { return std::to_string(info.param / 1024) + "KB"; });

// What a user meets day after day through a stock proxy: every check and
// every update succeeds, however the proxy cut the replies on the way.
class DayAfterDay : public RealPeers {
 protected:
  static constexpr int kRuns = 100;

  // Starts the updater kRuns times on the same machine through the proxy,
  // one Update each; prints and returns how many runs succeeded() accepted.
  int SuccessesThroughProxy(const TinyProxy& proxy, const char* what,
                            const std::function<bool(const RunOutcome&)>& succeeded) {
    int successes = 0;
    for (int run = 0; run < kRuns; ++run) {
      StartAgain();
      LoadRegFixture("installed_later.reg");
      LoadRegFixture("proxy_8080.reg");
      const bool ok = succeeded(RunUpdate());
      if (ok) ++successes;
      EXPECT_TRUE(ok) << what << ", run " << run << ": " << (Boxes().empty() ? "no box" : Boxes()[0]) << "\n"
                      << proxy.Log();
    }
    std::cout << what << " through tinyproxy: " << successes << " of " << kRuns << " succeeded\n";
    return successes;
  }
};

TEST_F(DayAfterDay, ThroughTinyproxy100VersionChecksInARowAllSucceed) {
  auto nginx = StartNginx({"0", "1.00", "1.00"}, PackageBytes(5000));
  TinyProxy proxy(8080);
  const int successes = SuccessesThroughProxy(proxy, "version checks", [&](const RunOutcome& outcome) {
    return Boxes() == std::vector<std::string>{UpToDateBox("1.00")} && !outcome.ended;
  });
  EXPECT_EQ(successes, kRuns);
}

TEST_F(DayAfterDay, ThroughTinyproxy100WholeUpdatesInARowAllSucceed) {
  const LaterPackage package;
  auto nginx = StartNginx({"0", "1.10", "2.10"}, package.bytes());
  TinyProxy proxy(8080);
  const int successes = SuccessesThroughProxy(proxy, "whole updates", [&](const RunOutcome& outcome) {
    RegValue version;
    fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version",
                                        &version);
    return Boxes().empty() && outcome.ended && version.data == std::string("2.10", 5) &&
           ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe") == package.mainExe &&
           ExecutedCommands().size() == 1;
  });
  EXPECT_EQ(successes, kRuns);
}

// Squid asking for sign-in (Basic, its stock helper) is a proxy that turned
// the check away, not a server at fault: the update server is then tried
// directly, and where it cannot be reached either, the user is told that
// the proxy wants a sign-in, not that the server failed.
TEST_F(RealPeers, ProxyAskingForSignInIsPassedDirectlyOrNamed) {
  for (const bool serverReachable : {true, false}) {
    SCOPED_TRACE(serverReachable ? "server reachable directly" : "nothing on port 80");
    StartAgain();
    std::unique_ptr<NginxServer> nginx;
    if (serverReachable) nginx = StartNginx({"0", "1.00", "1.00"}, PackageBytes(5000));
    SquidProxy squid(3128);
    LoadRegFixture("installed_later.reg");
    ApplyReg(std::string("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n") +
             "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:3128\"\r\n");

    RunOutcome outcome = RunUpdate();

    EXPECT_TRUE(squid.WaitAccessLog(" TCP_DENIED/407 ")) << squid.AccessLog();
    ASSERT_EQ(Connects().size(), 2u);
    EXPECT_EQ(Connects()[0].target, "127.0.0.1:3128");
    EXPECT_EQ(Connects()[1].target, "127.0.0.1:80");
    if (serverReachable) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox("1.00")});
      EXPECT_FALSE(outcome.ended);
    } else {
      EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaptionNotice) + "|" + kProxySignInRequired});
      EXPECT_TRUE(outcome.ended);
    }
  }
}

}  // namespace
}  // namespace qmtest
