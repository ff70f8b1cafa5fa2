// quillmoor-pack rollout, run as a process on a server folder that
// deploy/nginx/prepare-prefix.sh made: what publish, share and halt write,
// that the stock nginx accepts every state, and the refusals that leave the
// folder as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/update_statement.h"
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

  std::string Conf(const std::string& name) { return qmtest::ReadHostFile(Path("srv/conf/" + name)); }
  std::string FirstLine(const std::string& name) { return Conf(name).substr(0, Conf(name).find('\n')); }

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
  EXPECT_EQ(qmtest::ReadHostFile(Path("srv/www/releases/1.20_2.20/download/c007/DW1007B.DL")), "package t2");
  EXPECT_EQ(qmtest::ReadHostFile(Path("srv/www/releases/1.10_2.10/download/c007/DW1006.DL")), "package l1");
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
  const std::string before = Conf("rollout.conf");
  const ToolRun again = Pack(Publish(""));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Conf("rollout.conf"), before);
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
      {"rollout", 2, "needs publish, share, halt or status"},
      {"rollout pause '" + Path("srv") + "'", 2, "unknown rollout action"},
      {"rollout halt --share 5 '" + Path("srv") + "'", 2, "unknown option"},
      {Publish("--share 5", "2.10", "1.10"), 1, "same versions as the current one"},
      {Publish("--share 5", "2.20+b"), 1, "letters, digits"},
      {Publish("--share 5", "2 20"), 1, "letters, digits"},
      {Publish("--share 5", "2.20", "1/20"), 1, "letters, digits"},
      {"reply --key '" + Path("key.pem") + "' --status 0 --legacy '1.10=" + Path("l1") + "' --later '2.10=" +
           Path("t1") + "' --nginx -o '" + Path("srv/conf/reply.conf") + "'",
       1, "a staged rollout is published beside"},
  };
  const std::string switchBefore = Conf("rollout.conf"), releasesBefore = Conf("rollout-releases.conf"),
                    replyBefore = Conf("reply.conf");
  for (const Row& row : rows) {
    const ToolRun run = Pack(row.arguments);
    EXPECT_EQ(run.status, row.status) << row.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << row.arguments << "\n" << run.err;
    EXPECT_EQ(Conf("rollout.conf"), switchBefore) << row.arguments;
    EXPECT_EQ(Conf("rollout-releases.conf"), releasesBefore) << row.arguments;
    EXPECT_EQ(Conf("reply.conf"), replyBefore) << row.arguments;
  }
}

TEST_F(RolloutTool, FoldersWithoutARolloutOrWithAHandEditedSwitchAreRefused) {
  const ToolRun first = Pack("rollout share 5 '" + Path("srv") + "'");
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("no rollout is published"), std::string::npos) << first.err;
  const ToolRun noShare = Pack(Publish(""));
  EXPECT_EQ(noShare.status, 1);
  EXPECT_NE(noShare.err.find("needs --share"), std::string::npos) << noShare.err;

  qmtest::WriteHostFile(Path("srv/conf/rollout.conf"), "# my own\n");
  const ToolRun edited = Pack("rollout halt '" + Path("srv") + "'");
  EXPECT_EQ(edited.status, 1);
  EXPECT_NE(edited.err.find("was not written by quillmoor-pack"), std::string::npos) << edited.err;
  EXPECT_EQ(Conf("rollout.conf"), "# my own\n");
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

}  // namespace
