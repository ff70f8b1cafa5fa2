#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/posix/backend_reset.h"
#include "platform/posix/os_event_log.h"
#include "platform/posix/system_ops.h"
#include "platform/system.h"

namespace {

class SystemOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { posix::ResetPosixBackend(); }
  void TearDown() override {
    ::unsetenv("QM_POSIX_TEST_VAR");
    posix::ResetPosixBackend();
  }
};

TEST_F(SystemOpsTest, EnvironmentOverridesWinOverTheHost) {
  ::setenv("QM_POSIX_TEST_VAR", "host", 1);
  std::string value;
  ASSERT_TRUE(System().getEnv("QM_POSIX_TEST_VAR", &value));
  EXPECT_EQ(value, "host");

  posix::SetEnvOverride("qm_posix_test_var", "C:\\Temp");  // names match without regard to case
  ASSERT_TRUE(System().getEnv("QM_POSIX_TEST_VAR", &value));
  EXPECT_EQ(value, "C:\\Temp");

  posix::SetEnvUnset("QM_POSIX_TEST_VAR");
  EXPECT_FALSE(System().getEnv("QM_POSIX_TEST_VAR", &value));

  posix::ClearEnvOverride("QM_POSIX_TEST_VAR");
  ASSERT_TRUE(System().getEnv("QM_POSIX_TEST_VAR", &value));
  EXPECT_EQ(value, "host");

  posix::SetEnvOverride("TEMP", "");
  ASSERT_TRUE(System().getEnv("temp", &value));  // set, but empty
  EXPECT_EQ(value, "");
}

TEST_F(SystemOpsTest, StartedProgramsAreRecordedNotRun) {
  EXPECT_EQ(WinExec("C:\\Program Files\\x\\durvane.exe", SW_SHOWNORMAL), posix::kWinExecSuccess);
  EXPECT_GT(WinExec("C:\\x\\durupdate.exe tekhulbz", 0), 31u);
  ASSERT_EQ(posix::ExecutedCommands().size(), 2u);
  EXPECT_EQ(posix::ExecutedCommands()[0].commandLine, "C:\\Program Files\\x\\durvane.exe");
  EXPECT_EQ(posix::ExecutedCommands()[0].show, SW_SHOWNORMAL);
  EXPECT_EQ(posix::ExecutedCommands()[1].commandLine, "C:\\x\\durupdate.exe tekhulbz");
  posix::ClearExecutedCommands();
  EXPECT_TRUE(posix::ExecutedCommands().empty());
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
  EXPECT_EQ(posix::RecordedSleeps(), (std::vector<uint32_t>{10000, 100}));
  EXPECT_EQ(posix::OsEventLog(), (std::vector<std::string>{"sleep 10000", "sleep 100"}));

  posix::SetRealSleep(true);
  Sleep(1);
  EXPECT_EQ(posix::RecordedSleeps().back(), 1u);
  EXPECT_GE(System().tickCountMs(), after);
  posix::ClearRecordedSleeps();
  EXPECT_TRUE(posix::RecordedSleeps().empty());
}

TEST_F(SystemOpsTest, ResetRestoresPatchedEntries) {
  System().getSystemMetrics = [](int) { return 99; };
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 99);
  posix::ResetPosixBackend();
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), posix::kCaptionHeight);
}

}  // namespace
