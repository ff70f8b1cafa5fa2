// rollout publish, share, halt and watch (halting) and prepare-prefix.sh --reply, killed at
// each of their file operations in turn (kill_at_call_preload.cpp), on a
// server folder of the current layout and on one laid out before states:
// the folder nginx serves afterwards is the one before the command or the
// one after it, whole. "Served" is what the real nginx answers on a fresh
// start from the folder: the version replies of 30 installations on three
// versions and both packages; the reply to a version of neither release
// must name the very packages served. Each killed run is then run again
// to its end, which must give the folder after, with nothing left over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/version_reply.h"
#include "integration/peer_processes.h"
#include "maker/rollout_server.h"
#include "pack_tool_path.h"
#include "platform/crypto.h"
#include "support/host_files.h"

namespace qmtest {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kPort = 80;
constexpr int kRunBoundSeconds = 60;
constexpr uint64_t kMostKillPoints = 1000;

// How a command run ended: killed where it was told, or by itself.
struct Ending {
  bool killed = false;
  int status = -1;
};

// Runs argv in a process group of its own, killed before its killAt-th
// file operation (0: never), its output into log.
Ending RunKilledAt(const std::vector<std::string>& argv, uint64_t killAt, const std::string& counter,
                   const std::string& log) {
  WriteHostFile(counter, std::string(8, '\0'));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("LD_PRELOAD", QM_KILL_AT_CALL_LIBRARY, 1);
    ::setenv("QM_KILL_COUNTER", counter.c_str(), 1);
    ::setenv("QM_KILL_AT", std::to_string(killAt).c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  Ending ending;
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunBoundSeconds);
  while (::waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      ADD_FAILURE() << argv[0] << " did not end within " << kRunBoundSeconds << " s";
      return ending;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ending.killed = WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
  ending.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ending;
}

std::vector<uint8_t> Sha256(const std::string& bytes) {
  TDigest digest(DigestKind::Sha256);
  digest.Add(bytes.data(), bytes.size());
  std::vector<uint8_t> out;
  digest.Finish(&out);
  return out;
}

// Whether the reply's statement names these packages, by size and SHA-256.
std::string NamesThePackages(const std::string& reply, const std::string& legacy, const std::string& later) {
  UpdateStatement statement;
  std::string_view signedPart;
  if (ReadStatementAfter(reply, ReadMarkedPieces(reply).afterBangs, &statement, &signedPart) !=
      StatementRead::Complete) {
    return "a reply without a whole statement\n";
  }
  const auto names = [](const PackageClaim& claim, const std::string& bytes) {
    const std::vector<uint8_t> digest = Sha256(bytes);
    return claim.size == bytes.size() && std::equal(digest.begin(), digest.end(), claim.sha256.begin());
  };
  return names(statement.legacy, legacy) && names(statement.later, later)
             ? "the reply to any other version names the packages served\n"
             : "THE REPLY TO ANY OTHER VERSION NAMES OTHER PACKAGES THAN THOSE SERVED\n";
}

// What nginx serves from the folder, started afresh: the replies (up to
// their expiry, which moves with the clock) and the packages.
std::string Served(const std::string& server) {
  ChildProcess nginx({FindProgram("nginx"), "-p", server + "/", "-c", "conf/nginx.conf", "-e", "logs/error.log",
                      "-g", "daemon off;"},
                     server + "/logs/console.log");
  if (!nginx.WaitListening(kPort, 5000)) {
    return "nginx did not start: " + ReadHostFile(server + "/logs/console.log") +
           ReadHostFile(server + "/logs/error.log");
  }
  std::string served;
  for (int i = 0; i < 30; ++i) {
    for (const char* version : {"2.10", "2.20", "0.99"}) {
      const std::string sid = "HB-" + std::to_string(10000 + i);
      const std::string reply = VersionCheck(kPort, sid, version);
      served += sid + " " + version + ": " + reply.substr(0, reply.find("\nexpires ")) + "\n";
    }
  }
  const std::string legacy = PackageDownload(kPort, "DW1006.DL"), later = PackageDownload(kPort, "DW1007B.DL");
  served += "DW1006.DL: " + legacy + "\nDW1007B.DL: " + later + "\n" +
            NamesThePackages(VersionCheck(kPort, "HB-1", "0.99"), legacy, later);
  nginx.Stop();
  return served;
}

// Names a stopped run leaves for the next one to clear away.
std::vector<std::string> Leftovers(const std::string& server) {
  std::vector<std::string> left;
  for (const std::string folder : {"/conf", "/conf/states", "/www/releases"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(server + folder, error)) {
      const std::string name = entry.path().filename();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".new") left.push_back(entry.path());
      if (name.rfind(".new-", 0) == 0) left.push_back(entry.path());
    }
  }
  return left;
}

void CopyFolder(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

enum class Layout { States, BeforeStates };
enum class Command { Publish, Share, Halt, Watch, Prepare };

struct KillCase {
  const char* label;
  Layout layout;
  Command command;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.label; }

class PublishKills : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(QM_KILL_AT_CALL_LIBRARY));
    WriteHostFile(work_ / "key.pem", ReadHostFile(std::string(QM_TEST_KEYS_DIR) + "/private.pem"));
    fs::permissions(work_ / "key.pem", fs::perms::owner_read | fs::perms::owner_write);
    const std::string pristine = work_ / "pristine";
    if (GetParam().layout == Layout::BeforeStates) {
      // The packages of the folder's two releases, from its release folders.
      const std::string releases = std::string(QM_MAKER_DIR) + "/old_server_folder/www/releases/";
      for (const auto& [file, from] : {std::pair{"current-legacy.DL", "1.10_2.10/download/c007/DW1006.DL"},
                                       std::pair{"current-later.DL", "1.10_2.10/download/c007/DW1007B.DL"},
                                       std::pair{"new-legacy.DL", "1.20_2.20/download/c007/DW1006.DL"},
                                       std::pair{"new-later.DL", "1.20_2.20/download/c007/DW1007B.DL"}}) {
        WriteHostFile(work_ / file, ReadHostFile(releases + from));
      }
      fs::copy(std::string(QM_MAKER_DIR) + "/old_server_folder", pristine, fs::copy_options::recursive);
      for (const char* folder : {"/logs", "/tmp", "/www/download/c007"}) fs::create_directories(pristine + folder);
    } else {
      for (const char* name : {"current-legacy.DL", "current-later.DL", "new-legacy.DL", "new-later.DL"}) {
        WriteHostFile(work_ / name, std::string("package ") + name + std::string(2000, '.'));
      }
      ASSERT_EQ(Tool({"/bin/sh", std::string(QM_DEPLOY_DIR) + "/nginx/prepare-prefix.sh", pristine, "--listen",
                      "127.0.0.1:80"}),
                0);
      ASSERT_EQ(Tool(PublishArguments(pristine, "new-later.DL", {"--share", "25", "--serial", "1000"})), 0);
    }
    // Without a rollout, the packages served are those of www/download/c007/,
    // which the maker puts there before switching to the reply that names them.
    WriteHostFile(work_ / "new-later-2.DL", "the later package built again" + std::string(3000, '!'));
    for (const auto& [name, file] : {std::pair{"DW1006.DL", "new-legacy.DL"}, std::pair{"DW1007B.DL", "new-later-2.DL"}}) {
      fs::copy_file(work_ / file, pristine + "/www/download/c007/" + name);
    }
    // A log on which the watch halts the rollout: the new release offered,
    // and one installation's update of it undone.
    WriteHostFile(work_ / "access.log",
                  "[2026-03-01T10:00:00+00:00] 1772359200.000 \"POST /download/sno/?SID=HB-1&Ver=2.10 HTTP/1.0\" 200 "
                  "1974 \"HB-1\" \"2.10\" \"1.20 2.20\" OK\n"
                  "[2026-03-01T10:01:00+00:00] 1772359260.000 \"POST /download/sno/report?SID=HB-1&From=2.10&To=2.20&"
                  "Group=later&Outcome=45&Run=update HTTP/1.0\" 204 0 \"HB-1\" \"-\" \"\" OK\n");
    ASSERT_EQ(Tool({QM_PACK_TOOL_PATH, "reply", "--key", work_ / "key.pem", "--status", "0", "--legacy",
                    "1.20=" + (work_ / "new-legacy.DL"), "--later", "2.20=" + (work_ / "new-later-2.DL"),
                    "--serial", "2000", "--nginx", "-o", work_ / "reply.conf"}),
              0);
  }

  std::vector<std::string> PublishArguments(const std::string& server, const std::string& newLater,
                                            const std::vector<std::string>& more) {
    std::vector<std::string> arguments{QM_PACK_TOOL_PATH, "rollout", "publish", "--key", work_ / "key.pem",
                                       "--status", "0",
                                       "--current-legacy", "1.10=" + (work_ / "current-legacy.DL"),
                                       "--current-later", "2.10=" + (work_ / "current-later.DL"),
                                       "--new-legacy", "1.20=" + (work_ / "new-legacy.DL"),
                                       "--new-later", "2.20=" + (work_ / newLater)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(server);
    return arguments;
  }

  // The command of the case on the server folder.
  std::vector<std::string> CommandOn(const std::string& server) {
    switch (GetParam().command) {
      case Command::Publish: return PublishArguments(server, "new-later-2.DL", {"--serial", "2000"});
      case Command::Share: return {QM_PACK_TOOL_PATH, "rollout", "share", "50", server};
      case Command::Halt: return {QM_PACK_TOOL_PATH, "rollout", "halt", server};
      case Command::Watch:
        return {QM_PACK_TOOL_PATH, "rollout", "watch", "--max-failed", "5", "--min-reports", "1", "--log",
                work_ / "access.log", server};
      case Command::Prepare:
        return {"/bin/sh", std::string(QM_DEPLOY_DIR) + "/nginx/prepare-prefix.sh", server, "--reply",
                work_ / "reply.conf"};
    }
    return {};
  }

  int Tool(const std::vector<std::string>& argv) {
    const Ending ending = RunKilledAt(argv, 0, work_ / "counter", work_ / "tool.log");
    EXPECT_EQ(ending.status, 0) << argv[1] << ": " << ReadHostFile(work_ / "tool.log");
    return ending.status;
  }

  TempFolder work_{"kill"};
};

TEST_P(PublishKills, AtEachFileOperationTheFolderServedIsWholeBeforeOrWholeAfter) {
  const std::string pristine = work_ / "pristine", server = work_ / "server";
  CopyFolder(pristine, server);
  const std::string before = Served(server);
  ASSERT_EQ(Tool(CommandOn(server)), 0);
  const std::string after = Served(server);
  ASSERT_NE(before, after);
  for (const std::string* served : {&before, &after}) {
    ASSERT_NE(served->find("names the packages served"), std::string::npos) << *served;
  }

  int endedBefore = 0, endedAfter = 0;
  uint64_t killAt = 1;
  for (;; ++killAt) {
    ASSERT_LT(killAt, kMostKillPoints);
    CopyFolder(pristine, server);
    const Ending ending = RunKilledAt(CommandOn(server), killAt, work_ / "counter", work_ / "tool.log");
    if (!ending.killed) {
      // Fewer file operations than killAt: the command ran to its end.
      ASSERT_EQ(ending.status, 0) << ReadHostFile(work_ / "tool.log");
      break;
    }
    const std::string served = Served(server);
    ASSERT_TRUE(served == before || served == after)
        << "killed before file operation " << killAt << ", nginx serves neither the folder before nor the one after:\n"
        << served;
    ++(served == before ? endedBefore : endedAfter);

    ASSERT_EQ(Tool(CommandOn(server)), 0) << "run again after a kill before file operation " << killAt;
    EXPECT_EQ(Served(server), after) << "run again after a kill before file operation " << killAt;
    EXPECT_EQ(Leftovers(server), std::vector<std::string>{}) << "after a kill before file operation " << killAt;
  }
  std::cout << GetParam().label << ": " << killAt - 1 << " kill points: " << endedBefore << " served the folder before, "
            << endedAfter << " the folder after\n";
  EXPECT_GT(endedBefore, 0);
  EXPECT_GT(endedAfter, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PublishKills,
    ::testing::Values(KillCase{"Publish", Layout::States, Command::Publish},
                      KillCase{"Share", Layout::States, Command::Share},
                      KillCase{"Halt", Layout::States, Command::Halt},
                      KillCase{"WatchHalting", Layout::States, Command::Watch},
                      KillCase{"PrepareWithAReply", Layout::States, Command::Prepare},
                      KillCase{"PublishOnAFolderBeforeStates", Layout::BeforeStates, Command::Publish},
                      KillCase{"ShareOnAFolderBeforeStates", Layout::BeforeStates, Command::Share},
                      KillCase{"HaltOnAFolderBeforeStates", Layout::BeforeStates, Command::Halt},
                      KillCase{"PrepareAFolderBeforeStates", Layout::BeforeStates, Command::Prepare}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qmtest
