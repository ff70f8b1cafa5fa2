// The pieces of the unattended mode that need no update: the command line
// split as Windows programs split it, the switches, and the log's lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fake_windows/host_paths.h"
#include "frontends/unattended/run_log.h"
#include "frontends/unattended/network_retries.h"
#include "frontends/unattended/switches.h"
#include "platform/command_line.h"
#include "platform/system.h"
#include "support/host_files.h"
#include "support/machine_reset.h"

namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
  const char* label;
  std::string line;
  Arguments expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, AsTheRunTimeLibrarySplitsIt) { EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().expected); }

// "ソ" is 83 5C and "表" is 95 5C in code page 932.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineSplit,
    ::testing::Values(
        SplitCase{"empty", "", {}},
        SplitCase{"program alone", "quillmoor.exe", {}},
        SplitCase{"program and blanks", "quillmoor.exe  \t ", {}},
        SplitCase{"quoted program with a blank", "\"C:\\Program Files\\q\\quillmoor.exe\" /update", {"/update"}},
        SplitCase{"quoted program is never unescaped", "\"C:\\q\\\" /check", {"/check"}},
        SplitCase{"blanks and tabs separate", "q.exe /update\t /log:a.log  /wait:5", {"/update", "/log:a.log", "/wait:5"}},
        SplitCase{"quotes group blanks", "q.exe \"/log:C:\\Admin Logs\\q.log\" /check", {"/log:C:\\Admin Logs\\q.log", "/check"}},
        SplitCase{"quotes in the middle", "q.exe /log:\"C:\\a b\\q.log\"", {"/log:C:\\a b\\q.log"}},
        SplitCase{"backslashes not before a quote", "q.exe /log:\\\\server\\share\\q.log", {"/log:\\\\server\\share\\q.log"}},
        SplitCase{"escaped quote", "q.exe a\\\"b", {"a\"b"}},
        SplitCase{"even backslashes before a quote", "q.exe \"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},
        SplitCase{"odd backslashes before a quote", "q.exe \"a\\\\\\\"b\"", {"a\\\"b"}},
        SplitCase{"doubled quote inside quotes", "q.exe \"a\"\"b c\"", {"a\"b c"}},
        SplitCase{"empty quoted argument", "q.exe \"\" /check", {"", "/check"}},
        SplitCase{"unclosed quote runs to the end", "q.exe \"/log:C:\\a b", {"/log:C:\\a b"}},
        SplitCase{"5C trail byte before a quote", "q.exe \"/log:C:\\\x83\x5C\" /update", {"/log:C:\\\x83\x5C", "/update"}},
        SplitCase{"5C trail bytes in a name", "q.exe /log:C:\\\x95\x5C\\\x83\x5C.log", {"/log:C:\\\x95\x5C\\\x83\x5C.log"}}));

TEST(CommandArguments, ComeFromTheSystemsCommandLine) {
  qmtest::ResetMachine();
  EXPECT_TRUE(CommandArguments().empty()) << "a native build starts without arguments";
  System().commandLine = [] { return std::string("\"C:\\q\\quillmoor.exe\" /Update /WAIT:9"); };
  EXPECT_EQ(CommandArguments(), (Arguments{"/Update", "/WAIT:9"}));
  qmtest::ResetMachine();
}

struct SwitchCase {
  const char* label;
  Arguments arguments;
  bool understood;
  UnattendedMode mode;
  std::string logPath;
  uint32_t waitSeconds;
  std::string refused;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, AreUnderstoodOrRefused) {
  const SwitchCase& c = GetParam();
  UnattendedSwitches switches;
  std::string refused = "(untouched)";
  EXPECT_EQ(ParseSwitches(c.arguments, &switches, &refused), c.understood);
  EXPECT_EQ(switches.logPath, c.logPath) << "the log is known also when an argument is refused";
  if (c.understood) {
    EXPECT_EQ(switches.mode, c.mode);
    EXPECT_EQ(switches.waitSeconds, c.waitSeconds);
  } else {
    EXPECT_EQ(refused, c.refused);
  }
}

constexpr auto kCheck = UnattendedMode::kCheck;
constexpr auto kUpdate = UnattendedMode::kUpdate;
constexpr uint32_t kDefault = kDefaultWaitSeconds;

INSTANTIATE_TEST_SUITE_P(
    Arguments, Switches,
    ::testing::Values(
        SwitchCase{"check", {"/check"}, true, kCheck, "", kDefault, ""},
        SwitchCase{"update", {"/update"}, true, kUpdate, "", kDefault, ""},
        SwitchCase{"any letter case", {"/UpDaTe", "/LOG:C:\\Q.log", "/Wait:0"}, true, kUpdate, "C:\\Q.log", 0, ""},
        SwitchCase{"dash for slash", {"-check", "-wait:60"}, true, kCheck, "", 60, ""},
        SwitchCase{"every switch, any order", {"/wait:86400", "/log:q.log", "/update"}, true, kUpdate, "q.log", 86400, ""},
        SwitchCase{"log value keeps its case and colons", {"/check", "/log:C:\\Logs\\Q.LOG"}, true, kCheck, "C:\\Logs\\Q.LOG", kDefault, ""},
        SwitchCase{"unknown switch", {"/update", "/quiet"}, false, kUpdate, "", kDefault, "/quiet"},
        SwitchCase{"misspelt mode", {"/chek"}, false, kCheck, "", kDefault, "/chek"},
        SwitchCase{"no prefix", {"update"}, false, kCheck, "", kDefault, "update"},
        SwitchCase{"help is no switch here", {"/?"}, false, kCheck, "", kDefault, "/?"},
        SwitchCase{"both modes", {"/check", "/update"}, false, kCheck, "", kDefault, "/update"},
        SwitchCase{"mode twice", {"/update", "/update"}, false, kUpdate, "", kDefault, "/update"},
        SwitchCase{"mode with a value", {"/update:now"}, false, kCheck, "", kDefault, "/update:now"},
        SwitchCase{"log without a value", {"/update", "/log:"}, false, kUpdate, "", kDefault, "/log:"},
        SwitchCase{"log without a colon", {"/update", "/log"}, false, kUpdate, "", kDefault, "/log"},
        SwitchCase{"log twice", {"/update", "/log:a", "/log:b"}, false, kUpdate, "a", kDefault, "/log:b"},
        SwitchCase{"wait past a day", {"/update", "/wait:86401"}, false, kUpdate, "", kDefault, "/wait:86401"},
        SwitchCase{"wait not a number", {"/update", "/wait:5m"}, false, kUpdate, "", kDefault, "/wait:5m"},
        SwitchCase{"wait negative", {"/update", "/wait:-1"}, false, kUpdate, "", kDefault, "/wait:-1"},
        SwitchCase{"wait with a blank", {"/update", "/wait: 5"}, false, kUpdate, "", kDefault, "/wait: 5"},
        SwitchCase{"wait empty", {"/update", "/wait:"}, false, kUpdate, "", kDefault, "/wait:"},
        SwitchCase{"wait with leading zeros", {"/update", "/wait:0000000005"}, true, kUpdate, "", 5, ""},
        SwitchCase{"wait beyond any number", {"/update", "/wait:99999999999999999999"}, false, kUpdate, "", kDefault, "/wait:99999999999999999999"},
        SwitchCase{"the first refused is named, a later log still taken", {"/x", "/update", "/y", "/log:z"}, false, kUpdate, "z", kDefault, "/x"},
        SwitchCase{"empty argument", {""}, false, kCheck, "", kDefault, ""},
        SwitchCase{"no mode: every argument named", {"/log:a.log", "/wait:5"}, false, kCheck, "a.log", 5, "/log:a.log /wait:5"}));

// How often /update tries again after a network failure: a number up to
// five, given once; anything else is refused by name.
TEST(RetriesSwitch, TakesZeroToFiveOnce) {
  struct Row {
    std::vector<std::string> arguments;
    bool understood;
    uint32_t retries;
    std::string refused;
  };
  const Row rows[] = {
      {{"/update"}, true, kDefaultNetworkRetries, ""},
      {{"/update", "/retries:0"}, true, 0, ""},
      {{"/update", "/RETRIES:5"}, true, 5, ""},
      {{"/update", "/retries:6"}, false, kDefaultNetworkRetries, "/retries:6"},
      {{"/update", "/retries:-1"}, false, kDefaultNetworkRetries, "/retries:-1"},
      {{"/update", "/retries:"}, false, kDefaultNetworkRetries, "/retries:"},
      {{"/update", "/retries:1", "/retries:2"}, false, 1, "/retries:2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.back());
    UnattendedSwitches switches;
    std::string refused;
    EXPECT_EQ(ParseSwitches(row.arguments, &switches, &refused), row.understood);
    EXPECT_EQ(switches.networkRetries, row.retries);
    EXPECT_EQ(refused, row.refused);
  }
}

// Each wait is its base and at most a quarter more; past the last base the
// last one is used again.
TEST(RetryWaits, GrowAndStayWithinAQuarterOfTheirBase) {
  const uint32_t bases[] = {15000, 60000, 240000, 240000, 240000};
  for (size_t retry = 0; retry < 5; ++retry) {
    for (int draw = 0; draw < 50; ++draw) {
      const uint32_t wait = RetryWaitMs(retry);
      EXPECT_GE(wait, bases[retry]);
      EXPECT_LE(wait, bases[retry] + bases[retry] / 4);
    }
  }
}

TEST(RunLogLine, StampsUtcAndKeepsTheTextOnOneLine) {
  EXPECT_EQ(FormatLogLine(0, "start", "x"), "1970-01-01T00:00:00Z\tstart\tx\r\n");
  EXPECT_EQ(FormatLogLine(951782400, "status", ""), "2000-02-29T00:00:00Z\tstatus\t\r\n");
  EXPECT_EQ(FormatLogLine(1767225599, "end", "0"), "2025-12-31T23:59:59Z\tend\t0\r\n");
  EXPECT_EQ(FormatLogLine(4107542400, "end", "0"), "2100-03-01T00:00:00Z\tend\t0\r\n");
  // The network error's text as the windows show it, and a tab; the
  // double-byte characters stay as they are, 5C trail bytes included.
  EXPECT_EQ(FormatLogLine(0, "network-error", "a\r\n\r\n\x83\x5C\tb\n"),
            "1970-01-01T00:00:00Z\tnetwork-error\ta\\r\\n\\r\\n\x83\x5C\\tb\\n\r\n");
}

TEST(RunLogPath, RelativePathsAreTakenFromTheCurrentFolder) {
  EXPECT_EQ(AbsoluteLogPath("C:\\Logs\\q.log", "D:\\work"), "C:\\Logs\\q.log");
  EXPECT_EQ(AbsoluteLogPath("\\\\server\\share\\q.log", "D:\\work"), "\\\\server\\share\\q.log");
  EXPECT_EQ(AbsoluteLogPath("\\Logs\\q.log", "D:\\work"), "D:\\Logs\\q.log");
  EXPECT_EQ(AbsoluteLogPath("q.log", "D:\\work"), "D:\\work\\q.log");
  EXPECT_EQ(AbsoluteLogPath("logs\\q.log", "D:\\"), "D:\\logs\\q.log");
  // A folder ending in a double-byte character with a 5C trail byte.
  EXPECT_EQ(AbsoluteLogPath("q.log", "D:\\\x95\x5C"), "D:\\\x95\x5C\\q.log");
}

class RunLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetMachine();
    fake_windows::SetDriveRoot('C', drive.Path());
  }
  void TearDown() override { qmtest::ResetMachine(); }
  qmtest::TempFolder drive{"posix"};
};

TEST_F(RunLogFile, LinesAreAppendedToWhatIsThere) {
  qmtest::WriteHostFile(drive / "q.log", "an earlier run\r\n");
  RunLog log("C:\\q.log");
  ASSERT_TRUE(log.Write("start", "one"));
  ASSERT_TRUE(log.Write("end", "0"));
  const std::string text = qmtest::ReadHostFile(drive / "q.log");
  ASSERT_EQ(text.rfind("an earlier run\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\tstart\tone\r\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\tend\t0\r\n")) << text;
}

TEST_F(RunLogFile, IsMadeWhenMissingAndRefusedWhereItCannotBe) {
  EXPECT_TRUE(RunLog("C:\\new.log").Write("start", ""));
  EXPECT_FALSE(qmtest::ReadHostFile(drive / "new.log").empty());
  EXPECT_FALSE(RunLog("C:\\no such folder\\q.log").Write("start", ""));
  EXPECT_FALSE(RunLog("").Write("start", "")) << "no TEMP and no /log: nowhere to write";
  qmtest::WriteHostFile(drive / "ro.log", "kept\r\n");
  ::chmod((drive / "ro.log").c_str(), 0444);
  EXPECT_FALSE(RunLog("C:\\ro.log").Write("start", ""));
  EXPECT_EQ(qmtest::ReadHostFile(drive / "ro.log"), "kept\r\n");
}

}  // namespace
