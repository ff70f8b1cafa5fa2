// Signed updates against an attacker on the network path: the fault server
// plays a hostile server or proxy, the updater requires the tests' key as a
// shipped one requires the maker's. Every attack ends in the server-fault or
// damaged-package message with the machine exactly as before: installation
// folder, TEMP and registry, byte for byte. Only the maker's own release
// installs, and records the serial it came with. Each reply is also relayed
// one byte per write and with its body behind its head.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "client/statement_check.h"
#include "client/update_paths.h"
#include "config/update_key.h"
#include "fake_windows/memory_registry.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "platform/crypto.h"
#include "support/machine_snapshot.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "support/signed_releases.h"
#include "texts.h"

namespace qmtest {
namespace {

constexpr char kSettings[] = "Software\\Hobrin\\Durvane v1.0";
const std::string kServerFaultBox = std::string(kCaptionWarning) + "|" + kServerFault;
const std::string kDamagedBox = std::string(kCaptionWarning) + "|" + kPackageDamaged;
const std::string kNetworkErrorBox = std::string(kCaptionNotice) + "|" + kNetworkError;

enum class Expect { ServerFault, Damaged, NetworkError, Installed };

struct AttackCase {
  const char* label;
  bool legacy;
  std::function<void(TestRelease&)> release;  // the release the reply is made from
  // The version reply's body; empty: the release's own.
  std::function<std::string(const TestRelease&)> body;
  // The package reply; empty: the release's package for this group, as signed.
  std::function<Reply(const TestRelease&, const std::string& package)> download;
  uint32_t recordedSerial;  // the serial of the last installed update; 0: none
  Expect expect;
  // The fingerprint of the key recorded with that serial; empty: none recorded.
  std::string recordedKey = "";
  // The version reply around the body; empty: a plain reply with its Content-Length.
  std::function<std::string(const std::string& body)> versionReply = {};
};

void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.label; }

// The body with one byte of its statement changed.
std::string WithByteChanged(const std::string& body, const std::string& near) {
  std::string changed = body;
  const size_t at = changed.find(near);
  if (at == std::string::npos) throw std::logic_error("no \"" + near + "\" in the body");
  char& byte = changed[at + near.size()];
  byte = byte == '0' ? '1' : '0';
  return changed;
}

std::string WithoutFinalLf(const std::string& body) {
  if (!body.ends_with("\nend\n")) throw std::logic_error("the body does not end with its end line");
  return body.substr(0, body.size() - 1);
}

Reply Serve(const std::string& package) { return Reply().Write(PackageHead(static_cast<int64_t>(package.size())) + package); }

class SignedUpdate : public UpdateTest, public ::testing::WithParamInterface<std::tuple<AttackCase, Reply::Shape>> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The installation before the update: the old program and a help file.
    std::filesystem::create_directories(drive_.Path() / "Durvane" / "help");
    std::ofstream(drive_.Path() / "Durvane" / "durvane.exe", std::ios::binary) << "old program";
    std::ofstream(drive_.Path() / "Durvane" / "help" / "index.htm", std::ios::binary) << "old help";
  }
};

TEST_P(SignedUpdate, Outcome) {
  const AttackCase& c = std::get<0>(GetParam());
  const Reply::Shape shape = std::get<1>(GetParam());
  TestRelease release;
  release.legacyPackage = LegacyPackage().bytes();
  release.laterPackage = LaterPackage().bytes();
  if (c.release) c.release(release);
  const std::string& package = c.legacy ? release.legacyPackage : release.laterPackage;
  const std::string body = c.body ? c.body(release) : release.Body();

  FaultServer server(80);
  server.SetReplies({Reply().Write(c.versionReply ? c.versionReply(body) : PlainReply(body)).InShape(shape),
                     (c.download ? c.download(release, package) : Serve(package)).InShape(shape)});
  LoadRegFixture("installed_later.reg");
  if (c.legacy) LoadRegFixture("legacy_system.reg");
  if (c.recordedSerial != 0) {
    fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialValue,
                                        fake_windows::RegDword(c.recordedSerial));
  }
  if (!c.recordedKey.empty()) {
    fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialKeyValue,
                                        fake_windows::RegSz(c.recordedKey));
  }
  Machine before;
  BeforePress([&] { before = Snapshot(drive_.Path()); });

  RunOutcome outcome = RunUpdate();

  const Machine after = Snapshot(drive_.Path());
  switch (c.expect) {
    case Expect::ServerFault:
      EXPECT_EQ(Boxes(), std::vector<std::string>{kServerFaultBox});
      EXPECT_EQ(server.Connections(), 1) << "nothing may be downloaded";
      EXPECT_FALSE(outcome.ended) << "the window stays";
      break;
    case Expect::Damaged:
      EXPECT_EQ(Boxes(), std::vector<std::string>{kDamagedBox});
      EXPECT_EQ(server.Connections(), 2);
      EXPECT_TRUE(outcome.ended);
      break;
    case Expect::NetworkError:
      EXPECT_EQ(Boxes(), std::vector<std::string>{kNetworkErrorBox});
      EXPECT_EQ(server.Connections(), 2);
      EXPECT_TRUE(outcome.ended);
      break;
    case Expect::Installed: {
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe"),
                c.legacy ? LegacyPackage().mainExe : LaterPackage().mainExe);
      RegValue serial;
      ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialValue, &serial));
      EXPECT_EQ(serial.data, fake_windows::RegDword(release.serial).data) << "the accepted serial is recorded";
      RegValue key;
      ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialKeyValue, &key));
      EXPECT_EQ(key.data, fake_windows::RegSz(CurrentUpdateKey().fingerprint).data) << "with the key that signed it";
      return;
    }
  }
  EXPECT_TRUE(after == before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, SignedUpdate,
    ::testing::Combine(
        ::testing::Values(
            AttackCase{"TheMakersReleaseInstallsOnALaterSystem", false, {}, {}, {}, 0, Expect::Installed},
            AttackCase{"TheMakersReleaseInstallsOnALegacySystem", true, {}, {}, {}, 0, Expect::Installed},
            AttackCase{"ANewerSerialThanTheRecordedOneInstalls", false, {}, {}, {}, 999, Expect::Installed},
            // A sound package of the same size with the attacker's program.
            AttackCase{"ArbitraryPackage", false, {}, {},
                       [](const TestRelease&, const std::string&) {
                         LaterPackage planted;
                         planted.mainExe = ProgramBytes(planted.mainExe.size(), 77);
                         return Serve(planted.bytes());
                       },
                       0, Expect::Damaged},
            // The later package, signed for its group, decodes on a legacy
            // system too: it stops after the main executable.
            AttackCase{"ThePackageOfTheOtherGroup", true, {}, {},
                       [](const TestRelease& release, const std::string&) { return Serve(release.laterPackage); },
                       0, Expect::Damaged},
            AttackCase{"SignedByAnotherKey", false,
                       [](TestRelease& release) { release.privateKey = TestKeyPath("other-private.pem"); }, {}, {}, 0,
                       Expect::ServerFault},
            AttackCase{"StatementCutShort", false, {},
                       [](const TestRelease& release) {
                         const std::string body = release.Body();
                         return body.substr(0, body.find("signature-sha1"));
                       },
                       {}, 0, Expect::ServerFault},
            AttackCase{"StatementChangedByOneByte", false, {},
                       [](const TestRelease& release) { return WithByteChanged(release.Body(), "\nlater 2.10 "); }, {},
                       0, Expect::ServerFault},
            AttackCase{"SignatureChangedByOneByte", false, {},
                       [](const TestRelease& release) { return WithByteChanged(release.Body(), "signature-sha256 "); },
                       {}, 0, Expect::ServerFault},
            AttackCase{"UnsignedReply", false, {},
                       [](const TestRelease&) { return VersionBody("0", "1.10", "2.10"); }, {}, 0,
                       Expect::ServerFault},
            AttackCase{"VersionsChangedOutsideTheStatement", false, {},
                       [](const TestRelease& release) {
                         std::string body = release.Body();
                         return body.replace(body.find("%%%%2.10"), 8, "%%%%0.50");
                       },
                       {}, 0, Expect::ServerFault},
            AttackCase{"StatementOfAnotherProduct", false,
                       [](TestRelease& release) { release.tweak = [](UpdateStatement& s) { s.product = "snx"; }; }, {},
                       {}, 0, Expect::ServerFault},
            AttackCase{"StatementNamingAnotherPackagePath", false,
                       [](TestRelease& release) {
                         release.tweak = [](UpdateStatement& s) { s.later.path = kLegacyPackagePath; };
                       },
                       {}, {}, 0, Expect::ServerFault},
            AttackCase{"RollbackToAnOlderStatement", false, {}, {}, {}, 2000, Expect::ServerFault},
            AttackCase{"RollbackBelowASerialOfThisKey", false, {}, {}, {}, 2000, Expect::ServerFault,
                       CurrentUpdateKey().fingerprint},
            // A maker's new key, after its old one signed a serial too high.
            AttackCase{"ASerialOfAnotherKeyDoesNotHoldBack", false, {}, {}, {}, 4294967294u, Expect::Installed,
                       "sha256:0000000000000000000000000000000000000000000000000000000000000000"},
            // A body kept in a shell variable, or trimmed by the tool that
            // serves it, ends at "end" without its LF.
            AttackCase{"StatementWithoutItsFinalLf", false, {},
                       [](const TestRelease& release) { return WithoutFinalLf(release.Body()); }, {}, 0,
                       Expect::Installed},
            AttackCase{"StatementWithoutItsFinalLfNorAContentLength", false, {},
                       [](const TestRelease& release) { return WithoutFinalLf(release.Body()); }, {}, 0,
                       Expect::Installed, "",
                       [](const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }},
            AttackCase{"FreezeWithAnExpiredStatement", false,
                       [](TestRelease& release) {
                         release.laterVersion = "1.00";  // the installed one: "up to date" forever
                         release.expires = NowSeconds() - 60;
                       },
                       {}, {}, 0, Expect::ServerFault},
            AttackCase{"EndlessData", false, {}, {},
                       [](const TestRelease&, const std::string& package) {
                         return Reply()
                             .Write(PackageHead(static_cast<int64_t>(package.size())) + package)
                             .Write(PackageBytes(64 * 1024, 8))
                             .HoldOpen();
                       },
                       0, Expect::Damaged},
            AttackCase{"AnnouncedAs2GiB", false, {}, {},
                       [](const TestRelease&, const std::string& package) {
                         return Reply().Write(PackageHead(0x7FFFFFFF) + package).HoldOpen();
                       },
                       0, Expect::Damaged},
            AttackCase{"ShortBody", false, {}, {},
                       [](const TestRelease&, const std::string& package) {
                         return Reply().Write(PackageHead(static_cast<int64_t>(package.size())) +
                                              package.substr(0, package.size() / 2));
                       },
                       0, Expect::NetworkError}),
        ::testing::ValuesIn(kAllShapes)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "_" + ShapeName(std::get<1>(info.param));
    });

// Which signature and digest decide depends on the system alone: one whose
// provider has SHA-256 uses those, the oldest systems SHA-1. A flaw in the
// other kind's signature or digest goes unnoticed there, and must: the reply
// cannot steer the choice.
struct DigestChoiceCase {
  const char* label;
  bool hasSha256;
  std::function<void(UpdateStatement&)> tweak;             // before signing
  std::function<std::string(const std::string&)> damage;  // after signing
  Expect expect;
};

void PrintTo(const DigestChoiceCase& c, std::ostream* os) { *os << c.label; }

class DigestChoice : public UpdateTest, public ::testing::WithParamInterface<DigestChoiceCase> {};

TEST_P(DigestChoice, Outcome) {
  const DigestChoiceCase& c = GetParam();
  if (!c.hasSha256) Crypto().hasSha256 = [] { return false; };
  TestRelease release;
  release.legacyPackage = LegacyPackage().bytes();
  release.laterPackage = LaterPackage().bytes();
  release.tweak = c.tweak;
  const std::string body = c.damage ? c.damage(release.Body()) : release.Body();
  FaultServer server(80);
  server.SetReplies({Reply().Write(PlainReply(body)), Serve(release.laterPackage)});
  LoadRegFixture("installed_later.reg");

  RunUpdate();

  const std::vector<std::string> expected =
      c.expect == Expect::Installed ? std::vector<std::string>{}
                                    : std::vector<std::string>{c.expect == Expect::Damaged ? kDamagedBox : kServerFaultBox};
  EXPECT_EQ(Boxes(), expected);
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe") == LaterPackage().mainExe,
            c.expect == Expect::Installed);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DigestChoice,
    ::testing::Values(
        DigestChoiceCase{"Sha1SystemInstallsTheMakersRelease", false, {}, {}, Expect::Installed},
        DigestChoiceCase{"Sha1SystemIgnoresTheSha256Signature", false, {},
                         [](const std::string& body) { return WithByteChanged(body, "signature-sha256 "); },
                         Expect::Installed},
        DigestChoiceCase{"Sha1SystemChecksTheSha1Signature", false, {},
                         [](const std::string& body) { return WithByteChanged(body, "signature-sha1 "); },
                         Expect::ServerFault},
        DigestChoiceCase{"Sha1SystemChecksTheSha1Digest", false,
                         [](UpdateStatement& s) { s.later.sha1[0] ^= 1; }, {}, Expect::Damaged},
        DigestChoiceCase{"Sha256SystemIgnoresTheSha1Digest", true,
                         [](UpdateStatement& s) { s.later.sha1[0] ^= 1; }, {}, Expect::Installed},
        DigestChoiceCase{"Sha256SystemChecksTheSha256Digest", true,
                         [](UpdateStatement& s) { s.later.sha256[0] ^= 1; }, {}, Expect::Damaged}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qmtest
