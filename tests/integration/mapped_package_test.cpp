// The package is never held in memory: the download writes it to a file in
// TEMP and the installation reads it through a view of that file; an
// interrupted update reads its kept package through a view too. A view the
// system cannot make (no room in the address space, as on a 32-bit system
// with a large package) ends as a package that cannot be read: the download
// in the damaged-package outcome with nothing changed anywhere, the
// interrupted update undone with the old version back. Neither crashes,
// neither installs anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_windows/memory_registry.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "integration/outcome_reports.h"
#include "integration/unattended_fixture.h"
#include "platform/files.h"
#include "support/machine_snapshot.h"
#include "support/packages.h"
#include "support/signed_releases.h"
#include "texts.h"

namespace qmtest {
namespace {

// The file calls the tests steer, with the files they look at.
struct Steered {
  FileOps real{};
  bool viewsFail = false;           // every view of a file fails, as without address space
  HeldFile* keptPackage = nullptr;  // the kept package, as the updater holds it
  int keptViews = 0;                // views made of it
  size_t keptBytesRead = 0;         // bytes read from it through the handle
};
Steered& TheSteered() {
  static Steered steered;
  return steered;
}

void SteerFileCalls() {
  Steered& s = TheSteered();
  s = Steered{};
  s.real = Files();
  Files().openPlainFile = [](const std::string& path, uint64_t maxBytes, uint64_t* size) {
    HeldFile* file = TheSteered().real.openPlainFile(path, maxBytes, size);
    if (file && path.ends_with("\\quillmoor-update.pkg")) TheSteered().keptPackage = file;
    return file;
  };
  Files().readFromFile = [](HeldFile* file, uint64_t offset, size_t size, std::string* data) {
    const bool ok = TheSteered().real.readFromFile(file, offset, size, data);
    if (ok && file == TheSteered().keptPackage) TheSteered().keptBytesRead += data->size();
    return ok;
  };
  Files().mapFile = [](HeldFile* file, uint64_t size) -> const char* {
    if (TheSteered().viewsFail) return nullptr;
    if (file == TheSteered().keptPackage) ++TheSteered().keptViews;
    return TheSteered().real.mapFile(file, size);
  };
  Files().closeFile = [](HeldFile* file) {
    if (file == TheSteered().keptPackage) TheSteered().keptPackage = nullptr;
    return TheSteered().real.closeFile(file);
  };
}

class MappedPackage : public UnattendedRun {
 protected:
  void SetUp() override {
    UnattendedRun::SetUp();
    LoadRegFixture("legacy_system.reg");
    SteerFileCalls();
  }

  bool Exists(const std::string& relative) { return std::filesystem::exists(drive_.Path() / relative); }

  // An update whose main executable cannot be placed: it ends half done
  // (42), its record and kept package beside the installation.
  void LeaveAnUpdateHalfInstalled(Peers& peers) {
    ServeReplies(peers, {Reply().Write(PlainReply(Release().Body())), Serve(Release().legacyPackage)});
    static bool (*realName)(HeldFile*, const std::string&);
    realName = Files().nameHeldFile;
    Files().nameHeldFile = [](HeldFile* file, const std::string& to) {
      return !to.ends_with("\\durvane.exe") && realName(file, to);
    };
    ASSERT_EQ(Run("/update " + std::string(kLogSwitch)), 42);
    Files().nameHeldFile = realName;
    ASSERT_TRUE(Exists("Durvane/quillmoor-update.pkg"));
    ASSERT_FALSE(Exists("Durvane/durvane.exe"));
    std::filesystem::remove(logs_.Path() / "quillmoor.log");
  }
};

// Signed and unsigned builds alike write the package to TEMP and read it
// back through a view; where none can be made, the run ends as for a
// package that cannot be decoded, and the drive (TEMP included) and the
// registry are exactly as before.
TEST_F(MappedPackage, ADownloadWhoseViewCannotBeMadeEndsDamagedWithNothingChanged) {
  for (const bool signedBuild : {true, false}) {
    SCOPED_TRACE(signedBuild ? "signed build" : "unsigned build");
    if (!signedBuild) AcceptUnsignedReplies();
    const TestRelease release = Release();
    Peers peers;
    ServeReplies(peers, {Reply().Write(PlainReply(signedBuild ? release.Body() : VersionBody("0", "1.10", "2.10"))),
                         Serve(release.legacyPackage)});
    std::filesystem::remove(logs_.Path() / "quillmoor.log");
    const Machine before = Observed();
    TheSteered().viewsFail = true;
    EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 40);
    TheSteered().viewsFail = false;
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{std::string("package-damaged|") + kPackageDamaged, "end|40"}));
    const Machine after = Observed();
    EXPECT_EQ(after, before) << Differences(after, before);
    EXPECT_EQ(peers.fault->Connections(), 2) << "checked, and downloaded once";
  }
}

// The next start finishes the update from its kept package, which it reads
// through one view and never through its handle: the digest it checks is
// over the bytes the decoder reads.
TEST_F(MappedPackage, AnInterruptedUpdateIsFinishedFromAViewOfItsKeptPackage) {
  Peers peers;
  LeaveAnUpdateHalfInstalled(peers);
  TheSteered().keptViews = 0;
  TheSteered().keptBytesRead = 0;
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 11);
  EXPECT_EQ(Log().back(), "end|11");
  EXPECT_EQ(TheSteered().keptViews, 1);
  EXPECT_EQ(TheSteered().keptBytesRead, 0u);
  EXPECT_EQ(Installed("durvane.exe"), LegacyPackage().mainExe);
  EXPECT_EQ(RegistryText("Version"), "1.10");
  EXPECT_FALSE(Exists("Durvane/quillmoor-update.rec"));
  EXPECT_FALSE(Exists("Durvane/quillmoor-update.pkg"));
  EXPECT_EQ(peers.fault->Connections(), 2) << "the finish downloads nothing";
}

// A kept package no view can be made of cannot be read: the update is
// undone as for a damaged one, and the old version is back whole.
TEST_F(MappedPackage, AnInterruptedUpdateWhoseViewCannotBeMadeIsUndone) {
  const Machine before = Snapshot(drive_.Path() / "Durvane");
  Peers peers;
  LeaveAnUpdateHalfInstalled(peers);
  TheSteered().viewsFail = true;
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 45);
  TheSteered().viewsFail = false;
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "update-undone|" + OnLogLine(FormatMessage1(kUndone, kKeptPackageDamaged)));
  const Machine after = Snapshot(drive_.Path() / "Durvane");
  EXPECT_EQ(after.files, before.files) << Differences(after, before);
  EXPECT_EQ(RegistryText("Version"), "1.00");
  EXPECT_TRUE(std::filesystem::is_empty(drive_.Path() / "Temp"));
}

}  // namespace
}  // namespace qmtest
