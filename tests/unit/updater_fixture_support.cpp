#include "unit/updater_fixture.h"

#include "platform/posix/backend_reset.h"
#include "frontends/windows/window_program.h"

void UpdaterTest::SetUp() { posix::ResetPosixBackend(); }

void UpdaterTest::TearDown() {
  EndUpdater();
  posix::ResetPosixBackend();
}

void UpdaterTest::LoadRegFixture(const std::string& fileName) {
  std::string error;
  ASSERT_TRUE(registry().LoadRegFile(std::string(QM_FIXTURES_DIR) + "/" + fileName, &error)) << error;
}

void UpdaterTest::ApplyReg(const std::string& lines) {
  std::string error;
  ASSERT_TRUE(registry().LoadRegText(kRegHeader + lines, &error)) << error;
}

bool UpdaterTest::Start() { return StartUpdater(&exitCode); }

posix::HeadlessUi& UpdaterTest::ui() { return posix::TheHeadlessUi(); }
posix::MemoryRegistry& UpdaterTest::registry() { return posix::TheMemoryRegistry(); }

std::string UpdaterTest::StoredText(RegRoot root, const std::string& key, const std::string& name) {
  RegValue value;
  if (!registry().GetValue(root, key, name, &value)) return "<missing>";
  std::string data = value.data;
  if (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

std::vector<std::string> UpdaterTest::BoxesShown() {
  std::vector<std::string> shown;
  for (const posix::ShownBox& box : ui().Boxes()) shown.push_back(box.caption + "|" + box.text);
  return shown;
}
