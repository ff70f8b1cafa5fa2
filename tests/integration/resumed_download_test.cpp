// A package download broken off is resumed by the next run: the bytes that
// arrived are kept in TEMP with the server's validator, the next request
// asks for the rest with Range and If-Range, and a 206 that continues
// exactly where they end is appended. Whatever else the server answers, the
// right package is installed or none is: a 200 is the whole package again,
// another part of it drops what was kept, and a whole that is not the
// signed package is downloaded once more from its first byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "integration/peer_processes.h"
#include "integration/unattended_fixture.h"
#include "support/signed_releases.h"

namespace qmtest {
namespace {

constexpr char kValidator[] = "\"5f1a-2c04\"";

std::string Head(const std::string& statusLine, const std::string& lines) { return PaddedHead(statusLine, lines, 1200); }

// The whole package, with the validator where given.
Reply Whole(const std::string& package, const std::string& validator = kValidator) {
  return Reply().Write(Head("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(package.size()) + "\r\n" +
                                                   (validator.empty() ? "" : "ETag: " + validator + "\r\n")) +
                       package);
}

// The package's first `cut` bytes of a whole reply, then the connection ends.
Reply CutAt(const std::string& package, size_t cut, const std::string& validator = kValidator) {
  return Reply().Write(Head("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(package.size()) + "\r\n" +
                                                   (validator.empty() ? "" : "ETag: " + validator + "\r\n")) +
                       package.substr(0, cut));
}

// bytes as the part of the package from `first` on.
Reply Part(const std::string& package, size_t first, const std::string& bytes) {
  return Reply().Write(Head("HTTP/1.1 206 Partial Content",
                            "Content-Length: " + std::to_string(bytes.size()) + "\r\nContent-Range: bytes " +
                                std::to_string(first) + "-" + std::to_string(first + bytes.size() - 1) + "/" +
                                std::to_string(package.size()) + "\r\nETag: " + kValidator + "\r\n") +
                       bytes);
}

// The Range and If-Range lines of a download request ("-" where missing).
std::string RangeLines(const std::string& request) {
  const auto line = [&](const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return std::string("-");
    const size_t from = at + 2 + name.size() + 2;
    return request.substr(from, request.find("\r\n", from) - from);
  };
  return line("Range") + " | " + line("If-Range");
}

// The legacy package's file in nginx's folder.
std::filesystem::path PackageFile(const NginxServer& nginx) {
  return nginx.Prefix().Path() / "www" / "download" / "c007" / "DW1006.DL";
}

// The ETag nginx gives the legacy package: its file's time and size in hex.
std::string NginxValidator(const NginxServer& nginx, size_t size) {
  const auto mtime = std::chrono::duration_cast<std::chrono::seconds>(
      std::filesystem::last_write_time(PackageFile(nginx)).time_since_epoch() -
      (std::filesystem::file_time_type::clock::now().time_since_epoch() -
       std::chrono::system_clock::now().time_since_epoch()));
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%zx\"", static_cast<unsigned long long>(mtime.count()), size);
  return etag;
}

class ResumedDownload : public UnattendedRun {
 protected:
  void SetUp() override {
    UnattendedRun::SetUp();
    LoadRegFixture("legacy_system.reg");
  }

  // The Range and If-Range lines of each download request the server got.
  std::vector<std::string> DownloadRanges(const Peers& peers) {
    std::vector<std::string> ranges;
    for (const std::string& request : peers.fault->Requests())
      if (request.rfind("GET ", 0) == 0) ranges.push_back(RangeLines(request));
    return ranges;
  }

  // What the updater kept in TEMP between the runs: the package's bytes.
  std::string KeptInTemp() {
    for (const auto& item : std::filesystem::directory_iterator(drive_.Path() / "Temp")) {
      if (item.path().filename().string().rfind("quillmoor-partial-", 0) == 0)
        return ReadHostFile(item.path() / "package");
    }
    return "<none>";
  }
};

// The first run's download breaks off after `cut` bytes; the next run is
// answered as the row says.
struct Resume {
  const char* label;
  double cutShare;  // of the package, at the first run
  enum Answer { kRest, kWholeAgain, kAnotherPart, kLyingRest, kRangeRefused } answer;
  int exitCode;                     // of the second run
  std::vector<std::string> ranges;  // of the second run's requests: "from" stands for the cut
};

void PrintTo(const Resume& c, std::ostream* os) { *os << c.label; }

class ResumeTable : public ResumedDownload, public ::testing::WithParamInterface<Resume> {};

TEST_P(ResumeTable, TheRightPackageOrNone) {
  const Resume& c = GetParam();
  const TestRelease release = Release();
  const std::string& package = release.legacyPackage;
  const size_t cut = std::max<size_t>(1, static_cast<size_t>(package.size() * c.cutShare));
  const Reply check = Reply().Write(PlainReply(release.Body()));

  Peers peers;
  ServeReplies(peers, {check, CutAt(package, cut)});
  ASSERT_EQ(Run("/update /retries:0"), 30);
  EXPECT_EQ(KeptInTemp(), package.substr(0, cut));

  std::vector<Reply> second = {check};
  std::string lying = package.substr(cut);
  lying[lying.size() / 2] ^= 0x20;
  switch (c.answer) {
    case Resume::kRest:
      second.push_back(Part(package, cut, package.substr(cut)));
      break;
    case Resume::kWholeAgain:
      second.push_back(Whole(package));
      break;
    case Resume::kAnotherPart:
      second.push_back(Part(package, cut / 2, package.substr(cut / 2)));
      break;
    case Resume::kRangeRefused:
      second.push_back(Reply().Write(PlainReply("range not satisfiable", "HTTP/1.1 416 Range Not Satisfiable")));
      break;
    case Resume::kLyingRest:
      second.push_back(Part(package, cut, lying));
      second.push_back(Whole(package));  // the package once more from its first byte
      break;
  }
  peers.fault.reset();
  ServeReplies(peers, second);
  EXPECT_EQ(Run("/update /retries:0"), c.exitCode);

  std::vector<std::string> expected;
  for (const std::string& range : c.ranges)
    expected.push_back(range == "from" ? "bytes=" + std::to_string(cut) + "- | " + kValidator : range);
  EXPECT_EQ(DownloadRanges(peers), expected);
  if (c.exitCode == 11) {
    EXPECT_EQ(Installed("durvane.exe"), LegacyPackage().mainExe);
    EXPECT_EQ(KeptInTemp(), "<none>");
  } else {
    EXPECT_EQ(Installed("durvane.exe"), "old program");
    EXPECT_EQ(KeptInTemp(), "<none>") << "another part, or a refusal of the range, drops what was kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResumeTable,
    ::testing::Values(Resume{"RestAfter1Percent", 0.01, Resume::kRest, 11, {"from"}},
                      Resume{"RestAfter50Percent", 0.5, Resume::kRest, 11, {"from"}},
                      Resume{"RestAfter99Percent", 0.99, Resume::kRest, 11, {"from"}},
                      // The validator changed, or the server takes no ranges.
                      Resume{"WholeAgain", 0.5, Resume::kWholeAgain, 11, {"from"}},
                      Resume{"AnotherPart", 0.5, Resume::kAnotherPart, 30, {"from"}},
                      Resume{"RangeRefused", 0.5, Resume::kRangeRefused, 30, {"from"}},
                      Resume{"LyingRest", 0.5, Resume::kLyingRest, 11, {"from", "bytes=0- | -"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Bytes the server gave no validator for cannot be resumed: nothing is kept,
// and the next run asks for the whole package.
TEST_F(ResumedDownload, NothingIsKeptWithoutAValidator) {
  const TestRelease release = Release();
  const std::string& package = release.legacyPackage;
  const Reply check = Reply().Write(PlainReply(release.Body()));
  Peers peers;
  ServeReplies(peers, {check, CutAt(package, package.size() / 2, "")});
  ASSERT_EQ(Run("/update /retries:0"), 30);
  EXPECT_EQ(KeptInTemp(), "<none>");
  peers.fault.reset();
  ServeReplies(peers, {check, Whole(package, "")});
  EXPECT_EQ(Run("/update /retries:0"), 11);
  EXPECT_EQ(DownloadRanges(peers), std::vector<std::string>{"bytes=0- | -"});
}

// Bytes kept for another release's package go; the new one is downloaded
// whole.
TEST_F(ResumedDownload, BytesKeptForAnotherPackageGo) {
  const TestRelease release = Release();
  const std::string& package = release.legacyPackage;
  const Reply check = Reply().Write(PlainReply(release.Body()));
  Peers peers;
  ServeReplies(peers, {check, CutAt(package, package.size() / 2)});
  ASSERT_EQ(Run("/update /retries:0"), 30);

  TestRelease next = Release();
  next.legacyVersion = "1.20";
  next.legacyPackage = LegacyPackage{"another main executable"}.bytes();
  peers.fault.reset();
  ServeReplies(peers, {Reply().Write(PlainReply(next.Body())), Whole(next.legacyPackage)});
  EXPECT_EQ(Run("/update /retries:0"), 11);
  EXPECT_EQ(DownloadRanges(peers), std::vector<std::string>{"bytes=0- | -"});
  EXPECT_EQ(Installed("durvane.exe"), "another main executable");
}

// nginx with the maker's configuration answers the rest: the first run's
// reply is cut short by a peer of our own that gives nginx's own validator
// for the file (its time and size), as nginx on the way would; the next run
// asks nginx for the rest with that validator, or with one nginx no longer
// has, and installs the package either way: nginx's 206 continues the kept
// bytes, its 200 starts over.
TEST_F(ResumedDownload, NginxAnswersTheRestOrTheWhole) {
  const TestRelease release = Release();
  const std::string& package = release.legacyPackage;
  const size_t cut = package.size() / 2;
  for (const bool sameValidator : {true, false}) {
    SCOPED_TRACE(sameValidator ? "the validator nginx has" : "a validator nginx no longer has");
    Put("Durvane/durvane.exe", "old program");
    registry().Reset();
    LoadRegFixture("installed_later.reg");
    LoadRegFixture("legacy_system.reg");
    NginxServer nginx(80, release.Body());
    nginx.PutPackage("DW1006.DL", package);
    const std::string etag = NginxValidator(nginx, package.size());
    {
      Peers peers;
      ServeReplies(peers, {Reply().Write(PlainReply(release.Body())),
                           CutAt(package, cut, sameValidator ? etag : std::string("\"0-0\""))});
      ASSERT_EQ(Run("/update /retries:0"), 30);
    }
    nginx.Start();
    EXPECT_EQ(Run("/update /retries:0"), 11);
    EXPECT_EQ(Installed("durvane.exe"), LegacyPackage().mainExe);
    // nginx logs the status and the body's bytes of each reply.
    const std::string expected = sameValidator ? "\" 206 " + std::to_string(package.size() - cut) + " "
                                               : "\" 200 " + std::to_string(package.size()) + " ";
    EXPECT_TRUE(nginx.WaitAccessLog("GET /download/c007/DW1006.DL HTTP/1.0" + expected)) << nginx.AccessLog();
    EXPECT_EQ(KeptInTemp(), "<none>");
  }
}

// Cut by the low-speed bound on real nginx: past the first third the reply
// slows to 100 bytes a second, and the download is given up after the
// bound's window with what had arrived kept. The next run meets nginx at
// full speed with the same file (its time kept, as on a mirror) and is
// answered the rest.
TEST_F(ResumedDownload, CutByTheLowSpeedBoundNginxAnswersTheRest) {
  // A package large enough that the version check's reply goes at full speed.
  TestRelease release = Release();
  const LegacyPackage large{ProgramBytes(90000, 7)};
  release.legacyPackage = large.bytes();
  const std::string& package = release.legacyPackage;
  std::filesystem::file_time_type published;
  std::string kept;
  {
    NginxServer slow(80, release.Body());
    slow.PutPackage("DW1006.DL", package);
    slow.LimitRateAfter(package.size() / 3, 100);
    published = std::filesystem::last_write_time(PackageFile(slow));
    slow.Start();
    ASSERT_EQ(Run("/update /retries:0"), 30);
    kept = KeptInTemp();
  }
  ASSERT_GE(kept.size(), package.size() / 3);
  ASSERT_LT(kept.size(), package.size());
  EXPECT_EQ(package.compare(0, kept.size(), kept), 0);

  NginxServer nginx(80, release.Body());
  nginx.PutPackage("DW1006.DL", package);
  std::filesystem::last_write_time(PackageFile(nginx), published);
  nginx.Start();
  EXPECT_EQ(Run("/update /retries:0"), 11);
  EXPECT_EQ(Installed("durvane.exe"), large.mainExe);
  EXPECT_TRUE(nginx.WaitAccessLog("GET /download/c007/DW1006.DL HTTP/1.0\" 206 " +
                                  std::to_string(package.size() - kept.size()) + " "))
      << nginx.AccessLog();
}

// Through Squid, as a company's proxy: the resume's Range and If-Range
// reach nginx, and nginx's 206 comes back whole, continuing the bytes the
// first run kept.
TEST_F(ResumedDownload, ThroughSquidTheRestArrives) {
  const TestRelease release = Release();
  const std::string& package = release.legacyPackage;
  const size_t cut = package.size() / 3;
  NginxServer nginx(80, release.Body());
  nginx.PutPackage("DW1006.DL", package);
  const std::string etag = NginxValidator(nginx, package.size());
  {
    Peers peers;
    ServeReplies(peers, {Reply().Write(PlainReply(release.Body())), CutAt(package, cut, etag)});
    ASSERT_EQ(Run("/update /retries:0"), 30);
  }
  nginx.Start();
  SquidProxy::Options open;
  open.signIn = false;
  SquidProxy squid(3128, open);
  ApplyReg("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
           "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:3128\"\r\n");
  EXPECT_EQ(Run("/update /retries:0"), 11);
  EXPECT_EQ(Installed("durvane.exe"), LegacyPackage().mainExe);
  EXPECT_TRUE(squid.WaitAccessLog("GET http://127.0.0.1/download/c007/DW1006.DL")) << squid.AccessLog();
  EXPECT_TRUE(nginx.WaitAccessLog("GET /download/c007/DW1006.DL HTTP/1.1\" 206 " + std::to_string(package.size() - cut) +
                                  " "))
      << nginx.AccessLog();
}

}  // namespace
}  // namespace qmtest
