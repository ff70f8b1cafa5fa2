// The installation on a real volume too small for the update: a tmpfs of
// 256 KiB mounted in a mount namespace of the test's own, which the kernel's
// own free-space figure describes. The update is refused before anything
// changes, with the megabytes missing named. Needs the right to make a mount
// namespace (root, or a user namespace that allows it); without it the test
// says so and is skipped.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "texts.h"
#include "unit/install_fixture.h"

namespace {

namespace fs = std::filesystem;

class SmallVolume : public InstallTest {};

TEST_F(SmallVolume, TooSmallForTheUpdateIsRefusedBeforeAnythingChanges) {
  const std::string verdictFile = root / "verdict.txt";
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream verdict(verdictFile);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      verdict << "skip: no mount namespace (" << std::strerror(errno) << ")" << std::flush;
      _exit(0);
    }
    // The installation folder becomes a small volume of its own.
    if (mount("tmpfs", Host("Durvane").c_str(), "tmpfs", 0, "size=256k") != 0) {
      verdict << "skip: cannot mount a tmpfs (" << std::strerror(errno) << ")" << std::flush;
      _exit(0);
    }
    for (const char* folder : {"Durvane/help", "Durvane/samples", "Durvane/images"}) fs::create_directories(Host(folder));
    Put("Durvane/durvane.exe", "old main");
    std::vector<EntryContent> entries = FullPackage(false);
    for (EntryContent& entry : entries)
      if (entry.name == "i.bmp") entry.content = std::string(600 * 1024, 'I');  // more than the volume holds
    const std::string before = Read("Durvane/durvane.exe") + UpdateKeysText();
    Install(true, BuildPackage(entries));
    const std::vector<std::string> boxes = BoxesShown();
    verdict << (boxes.size() == 1 ? boxes[0] : "boxes: " + std::to_string(boxes.size())) << "\n"
            << (Read("Durvane/durvane.exe") + UpdateKeysText() == before ? "unchanged" : "changed") << "\n"
            << (TempFolderContents().empty() ? "temp empty" : "temp holds files") << "\n"
            << (Exists("Durvane/quillmoor-update.rec") ? "record left" : "no record") << std::flush;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string verdict = qmtest::ReadHostFile(verdictFile);
  if (verdict.rfind("skip:", 0) == 0) GTEST_SKIP() << verdict;
  EXPECT_EQ(verdict, std::string(kCaptionWarning) + "|" + FormatMessage1(kDiskFull, "1") +
                         "\nunchanged\ntemp empty\nno record");
}

}  // namespace
