#include <stdlib.h>

#include <gtest/gtest.h>

#include "fake_windows/system_ops.h"
#include "platform/system.h"
#include "support/machine_reset.h"
#include "support/recorded_calls.h"

namespace {

class SystemOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { qmtest::ResetMachine(); }
  void TearDown() override {
    ::unsetenv("QM_POSIX_TEST_VAR");
    qmtest::ResetMachine();
  }
};

TEST_F(SystemOpsTest, EnvironmentOverridesWinOverTheHost) {
  ::setenv("QM_POSIX_TEST_VAR", "host", 1);
  std::string value;
  ASSERT_TRUE(System().getEnv("QM_POSIX_TEST_VAR", &value));
  EXPECT_EQ(value, "host");

  fake_windows::SetEnvOverride("qm_posix_test_var", "C:\\Temp");  // names match without regard to case
  ASSERT_TRUE(System().getEnv("QM_POSIX_TEST_VAR", &value));
  EXPECT_EQ(value, "C:\\Temp");

  fake_windows::SetEnvUnset("QM_POSIX_TEST_VAR");
  EXPECT_FALSE(System().getEnv("QM_POSIX_TEST_VAR", &value));

  fake_windows::ClearEnvOverride("QM_POSIX_TEST_VAR");
  ASSERT_TRUE(System().getEnv("QM_POSIX_TEST_VAR", &value));
  EXPECT_EQ(value, "host");

  fake_windows::SetEnvOverride("TEMP", "");
  ASSERT_TRUE(System().getEnv("temp", &value));  // set, but empty
  EXPECT_EQ(value, "");
}

// The program is named by its file, and its command line quotes that name,
// so that a blank in a folder never splits it into another program.
TEST_F(SystemOpsTest, StartedProgramsAreRecordedNotRun) {
  EXPECT_EQ(StartProgram("C:\\Program Files\\x\\durvane.exe", "", SW_SHOWNORMAL), qmtest::kWinExecSuccess);
  EXPECT_GT(StartProgram("C:\\Hobrin\\Durvane v1.0\\durupdate.exe", "tekhulbz", 0), 31u);
  ASSERT_EQ(qmtest::ExecutedCommands().size(), 2u);
  EXPECT_EQ(qmtest::ExecutedCommands()[0].program, "C:\\Program Files\\x\\durvane.exe");
  EXPECT_EQ(qmtest::ExecutedCommands()[0].commandLine, "\"C:\\Program Files\\x\\durvane.exe\"");
  EXPECT_EQ(qmtest::ExecutedCommands()[0].show, SW_SHOWNORMAL);
  EXPECT_EQ(qmtest::ExecutedCommands()[1].program, "C:\\Hobrin\\Durvane v1.0\\durupdate.exe");
  EXPECT_EQ(qmtest::ExecutedCommands()[1].commandLine, "\"C:\\Hobrin\\Durvane v1.0\\durupdate.exe\" tekhulbz");
  qmtest::ClearExecutedCommands();
  EXPECT_TRUE(qmtest::ExecutedCommands().empty());
}

// Below the tests' record, this host has no Windows program to start.
TEST_F(SystemOpsTest, TheBackendItselfStartsNoProgram) {
  fake_windows::RestoreSystemOps();
  EXPECT_EQ(StartProgram("C:\\Program Files\\x\\durvane.exe", "", SW_SHOWNORMAL), fake_windows::kWinExecFileNotFound);
  EXPECT_LE(fake_windows::kWinExecFileNotFound, 31u);
  EXPECT_TRUE(qmtest::ExecutedCommands().empty());
}

TEST_F(SystemOpsTest, CaptionHeightIsFixed) {
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
  EXPECT_EQ(GetSystemMetrics(0), 0);
}

TEST_F(SystemOpsTest, PausesAreRecordedAndMoveTheClockOn) {
  uint64_t before = System().tickCountMs();
  Sleep(10000);  // recorded only: the test does not wait ten seconds
  Sleep(100);
  uint64_t after = System().tickCountMs();
  EXPECT_GE(after - before, 10100u);
  EXPECT_EQ(qmtest::RecordedSleeps(), (std::vector<uint32_t>{10000, 100}));
  EXPECT_EQ(qmtest::OsEventLog(), (std::vector<std::string>{"sleep 10000", "sleep 100"}));

  fake_windows::SetRealSleep(true);
  Sleep(1);
  EXPECT_EQ(qmtest::RecordedSleeps().back(), 1u);
  EXPECT_GE(System().tickCountMs(), after);
  qmtest::ClearRecordedSleeps();
  EXPECT_TRUE(qmtest::RecordedSleeps().empty());
}

TEST_F(SystemOpsTest, ResetRestoresPatchedEntries) {
  System().getSystemMetrics = [](int) { return 99; };
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 99);
  qmtest::ResetMachine();
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), fake_windows::kCaptionHeight);
}

}  // namespace
