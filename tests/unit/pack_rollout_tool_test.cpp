// quillmoor-pack rollout, run as a process on a server folder that
// deploy/nginx/prepare-prefix.sh made: what publish, share and halt write,
// that the stock nginx accepts every state, the release folders and states
// each change leaves, and the refusals that leave the folder as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "client/update_statement.h"
#include "unit/pack_access_log_lines.h"
#include "unit/pack_tool_runner.h"

namespace {

class RolloutTool : public PackTool {
 protected:
  void SetUp() override {
    PackTool::SetUp();
    ASSERT_EQ(Shell("sh '" + std::string(QM_DEPLOY_NGINX_DIR) + "/prepare-prefix.sh' '" + Path("srv") +
                    "' --listen 127.0.0.1:8099 >/dev/null"),
              0);
    qmtest::WriteHostFile(Path("key.pem"),
                                   qmtest::ReadHostFile(std::string(QM_TEST_KEYS_DIR) + "/private.pem"));
    for (const char* name : {"l1", "t1", "l2", "t2"}) qmtest::WriteHostFile(Path(name), std::string("package ") + name);
  }

  static int Shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string Publish(const std::string& more, const std::string& newLater = "2.20",
                      const std::string& newLegacy = "1.20") {
    return "rollout publish --key '" + Path("key.pem") + "' --status 0 --current-legacy '1.10=" + Path("l1") +
           "' --current-later '2.10=" + Path("t1") + "' --new-legacy '" + newLegacy + "=" + Path("l2") +
           "' --new-later '" + newLater + "=" + Path("t2") + "' " + more + " '" + Path("srv") + "'";
  }

  // A file of the live state.
  std::string Conf(const std::string& name) { return qmtest::ReadHostFile(Path("srv/conf/live/" + name)); }
  std::string FirstLine(const std::string& name) { return Conf(name).substr(0, Conf(name).find('\n')); }
  std::string LiveState() { return std::filesystem::read_symlink(Path("srv/conf/live")).string(); }

  // The packages folder the live rollout-releases.conf names for a release
  // ("new" or "current"), below the server folder.
  std::string PackagesOf(const std::string& release) {
    const std::string conf = Conf("rollout-releases.conf");
    const size_t map = conf.find("$quillmoor_" + release + "_packages {");
    const size_t start = conf.find("www/releases/", map);
    return Path("srv/" + conf.substr(start, conf.find(';', start) - start) + "/download/c007/");
  }

  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  // The stock nginx's own check of the whole configuration as it stands.
  void ExpectNginxAccepts(const std::string& state) {
    EXPECT_EQ(Shell("nginx -t -q -p '" + Path("srv") + "/' -c conf/nginx.conf -e logs/error.log 2>'" +
                    Path("nginx-t.txt") + "'"),
              0)
        << state << ": " << qmtest::ReadHostFile(Path("nginx-t.txt"));
  }
};

TEST_F(RolloutTool, EveryStateIsOneCommandAndAConfigurationNginxAccepts) {
  ExpectNginxAccepts("as prepared");
  ToolRun status = Pack("rollout status '" + Path("srv") + "'");
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("no rollout"), std::string::npos) << status.out;

  const ToolRun published = Pack(Publish("--share 12.5"));
  ASSERT_EQ(published.status, 0) << published.err;
  EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: rolling 12.5%");
  EXPECT_NE(Conf("rollout.conf").find("12.5% new;"), std::string::npos);
  EXPECT_NE(published.out.find("-s reload"), std::string::npos) << published.out;
  EXPECT_EQ(qmtest::ReadHostFile(PackagesOf("new") + "DW1007B.DL"), "package t2");
  EXPECT_EQ(qmtest::ReadHostFile(PackagesOf("current") + "DW1006.DL"), "package l1");
  ExpectNginxAccepts("rolling");

  for (const auto& [command, firstLine] : std::vector<std::pair<std::string, std::string>>{
           {"share 25", "rolling 25%"}, {"share 0.05%", "rolling 0.05%"}, {"share 100", "rolling 100%"},
           {"halt", "halted"}, {"share 5", "rolling 5%"}}) {
    const ToolRun run = Pack("rollout " + command + " '" + Path("srv") + "'");
    ASSERT_EQ(run.status, 0) << command << ": " << run.err;
    EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: " + firstLine);
    ExpectNginxAccepts(command);
  }

  // Re-signing keeps the switch as it is.
  const std::string before = FirstLine("rollout.conf");
  const ToolRun again = Pack(Publish(""));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(FirstLine("rollout.conf"), before);
}

// Both replies carry one serial: neither is ever below the other, whichever
// an installation took last.
TEST_F(RolloutTool, BothReleasesAreSignedWithOneSerial) {
  ASSERT_EQ(Pack(Publish("--share 5 --serial 4242")).status, 0);
  const std::string releases = Conf("rollout-releases.conf");
  size_t serials = 0;
  for (size_t at = 0; (at = releases.find("\\nserial ", at)) != std::string::npos; at += 8) {
    EXPECT_EQ(releases.substr(at, 15), "\\nserial 4242\\n");
    ++serials;
  }
  EXPECT_EQ(serials, 2u) << releases;
  EXPECT_EQ(qmtest::ReadHostFile(Path("key.pem.last-serial")), "4242\n");
}

TEST_F(RolloutTool, RefusalsChangeNothing) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  struct Row {
    std::string arguments;
    int status;
    const char* message;
  } rows[] = {
      {"rollout share 0 '" + Path("srv") + "'", 1, "above 0 and up to 100"},
      {"rollout share 100.01 '" + Path("srv") + "'", 1, "above 0 and up to 100"},
      {"rollout share 5.125 '" + Path("srv") + "'", 1, "at most two decimals"},
      {"rollout share five '" + Path("srv") + "'", 1, "above 0 and up to 100"},
      {"rollout share -5 '" + Path("srv") + "'", 1, "above 0 and up to 100"},
      {"rollout share 5", 2, "takes a share and a server folder"},
      {"rollout halt '" + Path("nowhere") + "'", 1, "prepare it with deploy/nginx/prepare-prefix.sh"},
      {"rollout", 2, "needs publish, share, halt, status or watch"},
      {"rollout watch '" + Path("srv") + "'", 2, "needs --max-failed and --min-reports"},
      {"rollout watch --max-failed 0 --min-reports 5 '" + Path("srv") + "'", 1, "--max-failed takes"},
      {"rollout watch --max-failed 5.125 --min-reports 5 '" + Path("srv") + "'", 1, "--max-failed takes"},
      {"rollout watch --max-failed 5 --min-reports 0 '" + Path("srv") + "'", 1, "--min-reports takes"},
      {"rollout watch --max-failed 5 --min-reports many '" + Path("srv") + "'", 1, "--min-reports takes"},
      {"rollout watch --max-failed 5 --min-reports 5 --share 5 '" + Path("srv") + "'", 2, "unknown option"},
      {"rollout watch --max-failed 5 --min-reports 5 '" + Path("srv") + "'", 1, "no access log"},
      {"rollout halt --max-failed 5 '" + Path("srv") + "'", 2, "unknown option"},
      {"rollout pause '" + Path("srv") + "'", 2, "unknown rollout action"},
      {"rollout halt --share 5 '" + Path("srv") + "'", 2, "unknown option"},
      {Publish("--share 5", "2.10", "1.10"), 1, "same versions as the current one"},
      {Publish("--share 5", "2.20+b"), 1, "letters, digits"},
      {Publish("--share 5", "2 20"), 1, "letters, digits"},
      {Publish("--share 5", "2.20", "1/20"), 1, "letters, digits"},
      {"reply --key '" + Path("key.pem") + "' --status 0 --legacy '1.10=" + Path("l1") + "' --later '2.10=" +
           Path("t1") + "' --nginx -o '" + Path("srv/conf/reply.conf") + "'",
       1, "changes in one step only"},
      // The configuration of a folder laid out before states, with a rollout.
      {"reply --key '" + Path("key.pem") + "' --status 0 --legacy '1.10=" + Path("l1") + "' --later '2.10=" +
           Path("t1") + "' --nginx -o '" + Path("flat-conf/reply.conf") + "'",
       1, "a staged rollout is published beside"},
  };
  std::filesystem::create_directory(Path("flat-conf"));
  qmtest::WriteHostFile(Path("flat-conf/rollout.conf"), "# quillmoor-rollout: rolling 5%\n");
  const std::string stateBefore = LiveState(), switchBefore = Conf("rollout.conf"),
                    releasesBefore = Conf("rollout-releases.conf"), replyBefore = Conf("reply.conf");
  const std::set<std::string> statesBefore = Names(Path("srv/conf/states"));
  for (const Row& row : rows) {
    const ToolRun run = Pack(row.arguments);
    EXPECT_EQ(run.status, row.status) << row.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << row.arguments << "\n" << run.err;
    EXPECT_EQ(LiveState(), stateBefore) << row.arguments;
    EXPECT_EQ(Names(Path("srv/conf/states")), statesBefore) << row.arguments;
    EXPECT_EQ(Conf("rollout.conf"), switchBefore) << row.arguments;
    EXPECT_EQ(Conf("rollout-releases.conf"), releasesBefore) << row.arguments;
    EXPECT_EQ(Conf("reply.conf"), replyBefore) << row.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("srv/conf/reply.conf")));
  EXPECT_FALSE(std::filesystem::exists(Path("flat-conf/reply.conf")));
}

TEST_F(RolloutTool, FoldersWithoutARolloutOrWithAHandEditedSwitchAreRefused) {
  const ToolRun first = Pack("rollout share 5 '" + Path("srv") + "'");
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("no rollout is published"), std::string::npos) << first.err;
  const ToolRun noShare = Pack(Publish(""));
  EXPECT_EQ(noShare.status, 1);
  EXPECT_NE(noShare.err.find("needs --share"), std::string::npos) << noShare.err;

  qmtest::WriteHostFile(Path("srv/conf/live/rollout.conf"), "# my own\n");
  const ToolRun edited = Pack("rollout halt '" + Path("srv") + "'");
  EXPECT_EQ(edited.status, 1);
  EXPECT_NE(edited.err.find("was not written by quillmoor-pack"), std::string::npos) << edited.err;
  EXPECT_EQ(Conf("rollout.conf"), "# my own\n");
}

// Each change is a new state; the one before stays for an nginx not yet
// reloaded, with the packages it names, and nothing older. The same
// versions with other package bytes are another release folder, so the
// folder the running configuration names never changes under it.
TEST_F(RolloutTool, EachChangeIsANewStateAndKeepsOnlyWhatTheLastTwoServe) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  const std::string firstNew = PackagesOf("new");
  qmtest::WriteHostFile(Path("t2"), "package t2, built again");
  ASSERT_EQ(Pack(Publish("")).status, 0);
  const std::string secondNew = PackagesOf("new");
  EXPECT_NE(secondNew, firstNew);
  EXPECT_EQ(qmtest::ReadHostFile(secondNew + "DW1007B.DL"), "package t2, built again");
  EXPECT_EQ(qmtest::ReadHostFile(firstNew + "DW1007B.DL"), "package t2") << "the state before still names it";
  EXPECT_EQ(Names(Path("srv/conf/states")).size(), 2u);

  ASSERT_EQ(Pack("rollout share 50 '" + Path("srv") + "'").status, 0);
  EXPECT_FALSE(std::filesystem::exists(firstNew)) << "no kept state names it any more";
  EXPECT_EQ(Names(Path("srv/www/releases")).size(), 2u);
  EXPECT_EQ(Names(Path("srv/conf/states")).size(), 2u);
  EXPECT_EQ(LiveState(), "states/" + *Names(Path("srv/conf/states")).rbegin());
  ExpectNginxAccepts("after three changes");
}

// With "_" standing between the versions, 1.10_2 and 3 would share the
// folder of 1.10 and 2_3 and serve one release's packages to the other.
TEST_F(RolloutTool, ReleaseFoldersTellEveryPairOfVersionsApart) {
  const std::string publish = "rollout publish --key '" + Path("key.pem") + "' --status 0 --current-legacy '1.10_2=" +
                              Path("l1") + "' --current-later '3=" + Path("t1") + "' --new-legacy '1.10=" +
                              Path("l2") + "' --new-later '2_3=" + Path("t2") + "' --share 5 '" + Path("srv") + "'";
  const ToolRun run = Pack(publish);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(PackagesOf("new"), PackagesOf("current"));
  EXPECT_EQ(qmtest::ReadHostFile(PackagesOf("current") + "DW1007B.DL"), "package t1");
  EXPECT_EQ(qmtest::ReadHostFile(PackagesOf("new") + "DW1007B.DL"), "package t2");
  EXPECT_EQ(Names(Path("srv/www/releases")).size(), 2u);
  ExpectNginxAccepts("two releases of alike names");
}

// One change at a time: while another command holds the folder's lock,
// both the tool and prepare-prefix.sh refuse and change nothing.
TEST_F(RolloutTool, AFolderBeingChangedIsRefused) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  const std::string before = LiveState();
  const int lock = ::open(Path("srv/conf/.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  const ToolRun share = Pack("rollout share 50 '" + Path("srv") + "'");
  EXPECT_EQ(share.status, 1);
  EXPECT_NE(share.err.find("is changing"), std::string::npos) << share.err;
  EXPECT_NE(Shell("sh '" + std::string(QM_DEPLOY_NGINX_DIR) + "/prepare-prefix.sh' '" + Path("srv") + "' 2>'" +
                  Path("prepare.err") + "'"),
            0);
  EXPECT_NE(qmtest::ReadHostFile(Path("prepare.err")).find("is changing"), std::string::npos);
  EXPECT_EQ(LiveState(), before);
  EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: rolling 5%");
  ::close(lock);
}

// Preparing the folder again ends the rollout: everyone gets the reply given.
TEST_F(RolloutTool, PreparingTheFolderAgainEndsTheRollout) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  ASSERT_EQ(Pack("reply --key '" + Path("key.pem") + "' --status 0 --legacy '1.20=" + Path("l2") + "' --later '2.20=" +
                 Path("t2") + "' --nginx -o '" + Path("reply.conf") + "'")
                .status,
            0);
  ASSERT_EQ(Shell("sh '" + std::string(QM_DEPLOY_NGINX_DIR) + "/prepare-prefix.sh' '" + Path("srv") +
                  "' --listen 127.0.0.1:8099 --reply '" + Path("reply.conf") + "' >/dev/null"),
            0);
  EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: none");
  EXPECT_NE(Conf("reply.conf").find("set $quillmoor_release \"1.20 2.20\";"), std::string::npos) << Conf("reply.conf");
  ExpectNginxAccepts("prepared again");
}

using packlog::CheckLine;
using packlog::kMarch1;
using packlog::Report;

class RolloutWatch : public RolloutTool {
 protected:
  ToolRun Watch(const std::string& log, const std::string& bound = "--max-failed 10 --min-reports 10") {
    qmtest::WriteHostFile(Path("srv/logs/access.log"), log);
    return Pack("rollout watch " + bound + " '" + Path("srv") + "'");
  }
  std::string Note() { return Conf(kNote); }
  bool HasNote() { return std::filesystem::exists(Path("srv/conf/live/") + kNote); }
  static constexpr char kNote[] = "rollout-watch-halt.txt";
};

// Reports of installations of a group, each on a SID of its own from first:
// count of them with this outcome, a second apart from t.
std::string Reports(uint64_t t, int first, int count, const std::string& to, const std::string& group,
                    const std::string& outcome) {
  std::string log;
  for (int i = first; i < first + count; ++i) log += Report(t + i, "HB-" + std::to_string(i), to, group, outcome);
  return log;
}

struct WatchCase {
  const char* label;
  std::string log;
  bool halts;
  std::string saying;  // a line of the watch's output
};

// The new release 1.20 / 2.20 is first offered at t0; the bound is 10 %
// failed or undone once 10 installations of a group have reported.
const uint64_t t0 = kMarch1 + 36000, t1 = t0 + 600, t2 = t0 + 1200;
const std::string kOffer = CheckLine(t0, "HB-first", "2.10", "1.20 2.20");

TEST_F(RolloutWatch, JudgesEachGroupByTheLastReportOfEachInstallationSinceTheFirstOffer) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  const WatchCase rows[] = {
      {"AtTheBound", kOffer + Reports(t1, 0, 9, "2.20", "later", "12") + Reports(t1, 9, 1, "2.20", "later", "42"), true,
       "later 2.20: 10 installations reported: 9 installed, 1 failed (42:1), 0 undone: 10.0 % failed or undone"},
      {"JustBelow", kOffer + Reports(t1, 0, 10, "2.20", "later", "13") + Reports(t1, 10, 1, "2.20", "later", "50"),
       false, "later 2.20: 11 installations reported: 10 installed, 1 failed (50:1), 0 undone: 9.1 % failed or undone"},
      {"TooFewReports", kOffer + Reports(t1, 0, 4, "2.20", "later", "11") + Reports(t1, 4, 5, "2.20", "later", "41"),
       false, "later 2.20: 9 installations reported: 4 installed, 5 failed (41:5), 0 undone: 55.6 % failed or undone"},
      {"UndoneCounts", kOffer + Reports(t1, 0, 9, "2.20", "later", "12") + Reports(t1, 9, 1, "2.20", "later", "45"),
       true, "later 2.20: 10 installations reported: 9 installed, 0 failed, 1 undone: 10.0 % failed or undone"},
      // Each failed, then finished the update at its next start.
      {"TheLastReportCounts",
       kOffer + Reports(t1, 0, 10, "2.20", "later", "42") + Reports(t2, 0, 10, "2.20", "later", "12"),
       false, "later 2.20: 10 installations reported: 10 installed, 0 failed, 0 undone: 0.0 % failed or undone"},
      // The same installations reporting failures again are still ten.
      {"RepeatedFailuresAreOneInstallation",
       kOffer + Reports(t1, 0, 9, "2.20", "later", "12") + Reports(t1, 9, 1, "2.20", "later", "40") +
           Reports(t2, 9, 1, "2.20", "later", "40") + Reports(t2 + 60, 9, 1, "2.20", "later", "40"),
       true, "later 2.20: 10 installations reported: 9 installed, 1 failed (40:1), 0 undone: 10.0 % failed or undone"},
      {"ReportsBeforeTheFirstOfferAreNotCounted",
       Reports(t0 - 600, 100, 5, "2.20", "later", "42") + CheckLine(t0 - 300, "HB-old", "2.10", "1.10 2.10") + kOffer +
           Reports(t1, 0, 10, "2.20", "later", "12"),
       false, "later 2.20: 10 installations reported: 10 installed, 0 failed, 0 undone: 0.0 % failed or undone"},
      {"OtherVersionsAndGroupsAreNotCounted",
       kOffer + Reports(t1, 0, 10, "2.20", "later", "12") + Reports(t1, 20, 5, "2.10", "later", "42") +
           Reports(t1, 30, 5, "2.20", "legacy", "42") + Reports(t1, 40, 5, "1.20", "later", "42") +
           Reports(t1, 50, 5, "2.20", "both", "42"),
       false, "later 2.20: 10 installations reported: 10 installed, 0 failed, 0 undone: 0.0 % failed or undone"},
      {"LegacyOnItsOwn",
       kOffer + Reports(t1, 0, 8, "1.20", "legacy", "11") + Reports(t1, 8, 2, "1.20", "legacy", "43") +
           Reports(t1, 10, 30, "2.20", "later", "12"),
       true, "legacy 1.20: 10 installations reported: 8 installed, 2 failed (43:2), 0 undone: 20.0 % failed or undone"},
      {"NotOfferedYet", CheckLine(t0, "HB-old", "2.10", "1.10 2.10") + Reports(t1, 0, 10, "2.20", "later", "42"), false,
       "rollout watch: no check answered with the new release in these logs yet; nothing changed"},
  };
  for (const WatchCase& row : rows) {
    ASSERT_EQ(Pack("rollout share 5 '" + Path("srv") + "'").status, 0);
    const std::string stateBefore = LiveState();
    const ToolRun run = Watch(row.log);
    ASSERT_EQ(run.status, 0) << row.label << "\n" << run.err;
    EXPECT_NE(run.out.find(row.saying + "\n"), std::string::npos) << row.label << "\n" << run.out;
    EXPECT_EQ(FirstLine("rollout.conf"), row.halts ? "# quillmoor-rollout: halted" : "# quillmoor-rollout: rolling 5%")
        << row.label << "\n" << run.out;
    EXPECT_EQ(LiveState() != stateBefore, row.halts) << row.label;
    EXPECT_EQ(HasNote(), row.halts) << row.label;
    if (row.halts) {
      EXPECT_NE(Note().find(row.saying), std::string::npos) << row.label << "\n" << Note();
      EXPECT_NE(run.out.find("reload nginx now: nginx -p"), std::string::npos) << run.out;
    } else {
      EXPECT_NE(run.out.find("; nothing changed\n"), std::string::npos) << row.label << "\n" << run.out;
    }
  }
}

// A group whose version both releases share is not judged: its reports
// cannot tell the two releases apart.
TEST_F(RolloutWatch, AGroupWhoseVersionStaysIsNotJudged) {
  ASSERT_EQ(Pack(Publish("--share 5", "2.20", "1.10")).status, 0);
  const ToolRun run =
      Watch(CheckLine(t0, "HB-first", "1.00", "1.10 2.20") + Reports(t1, 0, 10, "1.10", "legacy", "42"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("legacy 1.10: the version of both releases, not judged\n"), std::string::npos) << run.out;
  EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: rolling 5%");
}

// The note of the watch's halt lives as long as that halt: the status shows
// it, re-signing keeps it, and any other switch has none.
TEST_F(RolloutWatch, TheHaltsNoteStaysWithTheHaltOnly) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  const ToolRun run = Watch(kOffer + Reports(t1, 0, 10, "2.20", "later", "45"));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(HasNote());
  EXPECT_EQ(Note().rfind("halted by rollout watch at ", 0), 0u) << Note();
  EXPECT_NE(Note().find(" since 2026-03-01 10:00:00 UTC, the bound being 10 % of at least 10 installations "
                        "reporting\n"),
            std::string::npos)
      << Note();
  ToolRun status = Pack("rollout status '" + Path("srv") + "'");
  EXPECT_EQ(status.out, "rollout: halted: only installations that took the new release get it\n" + Note());

  ASSERT_EQ(Pack(Publish("")).status, 0);
  EXPECT_TRUE(HasNote()) << "re-signing keeps the switch and why it is so";
  EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: halted");

  const ToolRun again = Watch(kOffer + Reports(t1, 0, 10, "2.20", "later", "45"));
  EXPECT_NE(again.out.find("rollout watch: halted: only installations that took the new release get it; nothing to "
                           "watch\n"),
            std::string::npos)
      << again.out;

  ASSERT_EQ(Pack("rollout share 5 '" + Path("srv") + "'").status, 0);
  EXPECT_FALSE(HasNote());
  ASSERT_EQ(Pack("rollout halt '" + Path("srv") + "'").status, 0);
  EXPECT_FALSE(HasNote()) << "a halt by hand has no note of the watch";
  status = Pack("rollout status '" + Path("srv") + "'");
  EXPECT_EQ(status.out, "rollout: halted: only installations that took the new release get it\n");
  ExpectNginxAccepts("halted by hand after a halt by the watch");
}

// A rollout published before its versions were recorded: the watch cannot
// tell which reports are the new release's, and says how to record them.
TEST_F(RolloutWatch, ARolloutPublishedWithoutItsVersionsLineIsRefused) {
  ASSERT_EQ(Pack(Publish("--share 5")).status, 0);
  const std::string releases = Conf("rollout-releases.conf");
  qmtest::WriteHostFile(Path("srv/conf/live/rollout-releases.conf"), releases.substr(releases.find('\n') + 1));
  const ToolRun run = Watch(kOffer + Reports(t1, 0, 10, "2.20", "later", "45"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("publish again"), std::string::npos) << run.err;
  EXPECT_EQ(FirstLine("rollout.conf"), "# quillmoor-rollout: rolling 5%");
}

}  // namespace
