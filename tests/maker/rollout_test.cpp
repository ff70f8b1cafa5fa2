// A staged rollout on the shipped nginx configuration, written by the maker's
// tool: the share of installations offered the new release, its stability
// across reloads and raises, and what real updaters inside and outside the
// share, and after a halt, get from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_windows/memory_registry.h"
#include "maker/rollout_server.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "texts.h"

namespace qmtest {
namespace {

constexpr uint16_t kPort = 80;  // the native build's update server port
constexpr int kSids = 10000;
constexpr double kTolerancePoints = 1.5;

const LegacyPackage kCurrentLegacy{ProgramBytes(3000, 41)};
const LaterPackage kCurrentLater{ProgramBytes(4000, 42)};
const LegacyPackage kNewLegacy{ProgramBytes(3000, 43)};
const LaterPackage kNewLater{ProgramBytes(4000, 44)};

ReleasePackages Current() { return {"1.10", "2.10", kCurrentLegacy.bytes(), kCurrentLater.bytes()}; }
ReleasePackages New() { return {"1.20", "2.20", kNewLegacy.bytes(), kNewLater.bytes()}; }

std::string Sid(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "HB-%05d", number);
  return text;
}

// Which release each of the 10,000 installations on the current release is
// answered with: true for the new one.
std::vector<bool> AnswersForAll(const RolloutServer& server) {
  std::vector<bool> isNew;
  for (int i = 0; i < kSids; ++i) {
    const std::string release = ReleaseOfReply(server.Check(Sid(i), "2.10"), Current(), New());
    if (release != "new" && release != "current") {
      ADD_FAILURE() << Sid(i) << " was answered with " << release << "\n" << server.ErrorLog();
      return {};
    }
    isNew.push_back(release == "new");
  }
  return isNew;
}

double PercentNew(const std::vector<bool>& isNew) {
  size_t count = 0;
  for (bool answer : isNew) count += answer ? 1 : 0;
  return 100.0 * static_cast<double>(count) / static_cast<double>(isNew.size());
}

// Every installation that had the new release keeps it.
bool OnlyAdds(const std::vector<bool>& before, const std::vector<bool>& after) {
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] && !after[i]) return false;
  return true;
}

TEST(RolloutShares, TenThousandSidsMeetTheShareKeepTheirAnswerAndRaisingOnlyAdds) {
  RolloutServer server(kPort, Current(), New(), "5");
  const std::vector<bool> at5 = AnswersForAll(server);
  ASSERT_EQ(at5.size(), static_cast<size_t>(kSids));
  EXPECT_NEAR(PercentNew(at5), 5.0, kTolerancePoints);
  std::cout << "share 5 %: " << PercentNew(at5) << " % of " << kSids << " SIDs answered with the new release\n";

  server.Reload();
  EXPECT_EQ(AnswersForAll(server), at5) << "a reload changed answers";

  server.Rollout({"share", "25"});
  const std::vector<bool> at25 = AnswersForAll(server);
  ASSERT_EQ(at25.size(), static_cast<size_t>(kSids));
  EXPECT_NEAR(PercentNew(at25), 25.0, kTolerancePoints);
  EXPECT_TRUE(OnlyAdds(at5, at25));
  std::cout << "share 25 %: " << PercentNew(at25) << " %\n";
  server.Reload();
  EXPECT_EQ(AnswersForAll(server), at25) << "a reload changed answers";

  server.Rollout({"share", "100"});
  const std::vector<bool> at100 = AnswersForAll(server);
  EXPECT_EQ(PercentNew(at100), 100.0);
  std::cout << "share 100 %: " << PercentNew(at100) << " %\n";
}

// The documented table: by the state, the installation's place in the share
// and the version it reports; and whose packages are served.
TEST(RolloutShares, AnswersFollowTheVersionReportedAndTheState) {
  RolloutServer server(kPort, Current(), New(), "5");
  std::string inside, outside;
  for (int i = 0; inside.empty() || outside.empty(); ++i) {
    ASSERT_LT(i, kSids);
    (ReleaseOfReply(server.Check(Sid(i), "2.10"), Current(), New()) == "new" ? inside : outside) = Sid(i);
  }
  struct Row {
    const std::string* sid;
    const char* version;
    const char* rolling;
    const char* halted;
  } rows[] = {
      {&inside, "2.10", "new", "current"},  {&outside, "2.10", "current", "current"},
      {&inside, "1.10", "new", "current"},  {&outside, "1.10", "current", "current"},
      {&inside, "2.20", "new", "new"},      {&outside, "2.20", "new", "new"},
      {&outside, "1.20", "new", "new"},     {&outside, "1.00", "new", "current"},
      {&outside, "2.10a", "new", "current"}, {&outside, "2.1", "new", "current"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReleaseOfReply(server.Check(*row.sid, row.version), Current(), New()), row.rolling)
        << *row.sid << " Ver=" << row.version << " rolling";
  }
  EXPECT_TRUE(server.LaterPackage() == kNewLater.bytes()) << "rolling out serves the new release's packages";

  server.Rollout({"halt"});
  for (const Row& row : rows) {
    EXPECT_EQ(ReleaseOfReply(server.Check(*row.sid, row.version), Current(), New()), row.halted)
        << *row.sid << " Ver=" << row.version << " halted";
  }
  EXPECT_TRUE(server.LaterPackage() == kCurrentLater.bytes()) << "a halted rollout serves the current packages";

  // Resuming is a share again: the same installations as before.
  server.Rollout({"share", "5"});
  EXPECT_EQ(ReleaseOfReply(server.Check(inside, "2.10"), Current(), New()), "new");
  EXPECT_EQ(ReleaseOfReply(server.Check(outside, "2.10"), Current(), New()), "current");
}

// Real updaters (the native core over real sockets) against the rollout.
class RolloutUpdate : public UpdateTest {
 protected:
  void StartServer(const std::string& share) { server_ = std::make_unique<RolloutServer>(kPort, Current(), New(), share); }

  // The first SID, in the order HB-00000, HB-00001, ..., that is (or is not)
  // inside the share, by the server's own answer.
  std::string FindSid(bool insideShare) {
    for (int i = 0; i < kSids; ++i) {
      const bool isNew = ReleaseOfReply(server_->Check(Sid(i), "2.10"), Current(), New()) == "new";
      if (isNew == insideShare) return Sid(i);
    }
    ADD_FAILURE() << "no SID " << (insideShare ? "inside" : "outside") << " the share";
    return "";
  }

  // An installed product with this identifier and version.
  void Install(bool legacy, const std::string& sid, const std::string& version) {
    LoadRegFixture("installed_later.reg");
    if (legacy) LoadRegFixture("legacy_system.reg");
    ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"ID\"=\"" + sid + "\"\r\n\"Version\"=\"" +
             version + "\"\r\n");
  }

  RegValue RegisteredValue(const char* name) {
    RegValue value;
    fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, name, &value);
    return value;
  }
  std::string Registered(const char* name) { return RegisteredValue(name).data; }

  static constexpr char kSettings[] = "Software\\Hobrin\\Durvane v1.0";

  std::unique_ptr<RolloutServer> server_;
};

std::string UpToDateBox(const std::string& version) {
  return std::string(kCaptionConfirm) + "|" + kUpToDatePrefix + version + kUpToDateSuffix;
}

TEST_F(RolloutUpdate, EachUpdaterGetsTheOutcomeOfItsPlace) {
  struct Row {
    const char* what;
    bool legacy;
    bool insideShare;
    const char* installed;
    bool halted;
    const char* installs;  // nullptr: told it is up to date
  } rows[] = {
      {"inside the share, on the current release", false, true, "2.10", false, "2.20"},
      {"legacy, inside the share, on the current release", true, true, "1.10", false, "1.20"},
      {"outside the share, on the current release", false, false, "2.10", false, nullptr},
      {"outside the share, on an older release", false, false, "1.00", false, "2.20"},
      {"halted, inside the share, not yet updated", false, true, "2.10", true, nullptr},
      {"halted, on an older release", false, false, "1.00", true, "2.10"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartServer("5");
    const std::string sid = FindSid(row.insideShare);
    if (row.halted) server_->Rollout({"halt"});
    Install(row.legacy, sid, row.installed);

    const RunOutcome outcome = RunUpdate();

    if (row.installs == nullptr) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox(row.installed)});
      EXPECT_FALSE(HandedOver().has_value());
    } else {
      const std::string version = row.installs;
      const bool isNew = version == "2.20" || version == "1.20";
      const std::string expected = row.legacy ? (isNew ? kNewLegacy : kCurrentLegacy).bytes()
                                              : (isNew ? kNewLater : kCurrentLater).bytes();
      ASSERT_TRUE(HandedOver().has_value()) << (Boxes().empty() ? "" : Boxes()[0]) << server_->ErrorLog();
      EXPECT_TRUE(*HandedOver() == expected);
      EXPECT_EQ(outcome.latestVersion, version);
      EXPECT_EQ(Registered("Version"), std::string(version.c_str(), version.size() + 1));
    }
    server_.reset();
    StartAgain();
  }
}

// An installation that took the new release, then the maker halts the
// rollout: it is told it is up to date with the new release, never the
// server fault (the current release's statement is signed with the same
// serial, not a lower one) and never led back to the current release.
TEST_F(RolloutUpdate, AHaltLeavesAnUpdatedInstallationUpToDateOnTheNewRelease) {
  StartServer("5");
  const std::string sid = FindSid(true);
  Install(false, sid, "2.10");
  RunUpdate();
  ASSERT_EQ(Registered("Version"), std::string("2.20", 5)) << server_->ErrorLog();
  const RegValue serial = RegisteredValue("UpdateSerial");
  const RegValue serialKey = RegisteredValue("UpdateSerialKey");
  ASSERT_FALSE(serial.data.empty()) << "a signed update records its serial";

  for (const char* step : {"halt", "publish again while halted"}) {
    SCOPED_TRACE(step);
    if (std::string(step) == "halt") {
      server_->Rollout({"halt"});
    } else {
      server_->PublishAgain();
    }
    StartAgain();
    Install(false, sid, "2.20");
    // The machine as the update left it: the serial and its key recorded.
    fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "UpdateSerial", serial);
    fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "UpdateSerialKey", serialKey);
    const RunOutcome outcome = RunUpdate();
    EXPECT_EQ(Boxes(), std::vector<std::string>{UpToDateBox("2.20")});
    EXPECT_FALSE(HandedOver().has_value());
    EXPECT_FALSE(outcome.updateDue);
  }
}

}  // namespace
}  // namespace qmtest
