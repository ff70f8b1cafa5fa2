// Whole signed updates whose writes into TEMP fail: the volume fills up at
// each entry in turn (a real, small tmpfs over the TEMP folder in a mount
// namespace of the test's own), or the copy of a list file or of the main
// executable cannot be created (as when Windows refuses to open a file held
// open elsewhere, which Linux has no counterpart for: that goes through the
// file table). Every such case ends in the damaged-package message with the
// machine exactly as before: installation folder, TEMP (another program's
// files stay, none of ours) and registry. Files of other programs at the
// copies' names in TEMP itself (a read-only list file, a main executable
// held open) are no fault: the copies go into the run's own folder, the
// update installs, and those files stay exactly as they were. Each case runs
// with a legacy and with a later package.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "support/machine_snapshot.h"
#include "support/signed_releases.h"
#include "support/packages.h"
#include "support/machine_test.h"
#include "platform/files.h"
#include "texts.h"

namespace qmtest {
namespace {

namespace fs = std::filesystem;

const std::string kDamagedBox = std::string(kCaptionWarning) + "|" + kPackageDamaged;
constexpr size_t kPage = 4096;

// Every kind of entry: group list files, group files of several pages, the
// executables; no word repeats, so each entry is its content behind a size field.
std::vector<EntryContent> PackageEntries(bool legacy) {
  std::vector<EntryContent> entries = {
      {"help.txt", "index.htm,guide.htm"}, {"index.htm", ProgramBytes(20000, 1)},
      {"guide.htm", ProgramBytes(9000, 2)}, {"samples.txt", "s.dvs"},
      {"s.dvs", ProgramBytes(30000, 3)},   {"images.txt", "logo.gif"},
      {"logo.gif", ProgramBytes(12000, 4)}, {"durvane.exe", ProgramBytes(50000, 5)}};
  if (!legacy) {
    uint32_t seed = 6;
    for (const char* name : {"durupdate.exe", "durupd_.exe", "irefr.exe", "durPre.exe"})
      entries.push_back({name, ProgramBytes(10000, seed++)});
  }
  return entries;
}

size_t PagesOf(size_t bytes) { return (bytes + kPage - 1) / kPage; }

// The TEMP folder as a volume of its own, in a mount namespace of this
// process only: nothing outside the test sees it.
class SmallVolume {
 public:
  SmallVolume(const fs::path& folder, size_t bytes) : folder_(folder) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      error_ = std::string("a mount namespace needs root: ") + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("qm-temp", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      error_ = std::string("tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  const std::string& Error() const { return error_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

struct TempFault {
  std::string label;
  bool legacy;
  // Prepares the fault on the drive before the update; a volume it mounts
  // lives as long as the returned object.
  std::function<std::shared_ptr<SmallVolume>(const fs::path& drive, const std::vector<EntryContent>&)> arrange;
  bool installs = false;  // no fault of the update's: the control case, another program's files
};

void PrintTo(const TempFault& c, std::ostream* os) { *os << c.label; }

// The file table's own entries, kept for the wrappers of the faults below.
FileOps& RealFiles() {
  static FileOps real;
  return real;
}
std::string& FaultPath() {
  static std::string path;
  return path;
}

// The copy of FaultPath's name, wherever the run's own folder is.
HeldFile* HeldOpenElsewhere(const std::string& path) {
  const std::string& name = FaultPath();
  const bool copyOfName = path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                          path[path.size() - name.size() - 1] == '\\';
  return copyOfName ? nullptr : RealFiles().createNew(path);
}

std::vector<TempFault> Faults() {
  std::vector<TempFault> faults;
  for (const bool legacy : {true, false}) {
    const std::string system = legacy ? "Legacy" : "Later";
    const std::vector<EntryContent> entries = PackageEntries(legacy);
    faults.push_back({"NoFault" + system, legacy, {}, true});
    size_t usedPages = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
      // Room for every earlier entry and half of this one (none of a one-page entry).
      const size_t room = (usedPages + PagesOf(entries[k].content.size()) / 2) * kPage;
      faults.push_back({"VolumeFullAt" + std::to_string(k + 1) + "_" + system, legacy,
                        [room](const fs::path& drive, const std::vector<EntryContent>&) {
                          return std::make_shared<SmallVolume>(drive / "Temp", std::max(room, kPage));
                        }});
      usedPages += PagesOf(entries[k].content.size());
    }
    for (const char* list : {"help.txt", "samples.txt", "images.txt"}) {
      const std::string name = list;
      const std::string stem = name.substr(0, name.find('.'));
      faults.push_back({"HeldOpen_" + stem + "_" + system, legacy,
                        [name](const fs::path&, const std::vector<EntryContent>&) {
                          FaultPath() = name;
                          Files().createNew = HeldOpenElsewhere;
                          return nullptr;
                        }});
      faults.push_back({"ReadOnlyForeign_" + stem + "_" + system, legacy,
                        [name](const fs::path& drive, const std::vector<EntryContent>&) {
                          const fs::path foreign = drive / "Temp" / name;
                          std::ofstream(foreign, std::ios::binary) << "another program's list";
                          ::chmod(foreign.c_str(), 0444);
                          return nullptr;
                        },
                        true});
    }
    faults.push_back({"HeldOpen_durvane_exe_" + system, legacy,
                      [](const fs::path&, const std::vector<EntryContent>&) {
                        FaultPath() = "durvane.exe";
                        Files().createNew = HeldOpenElsewhere;
                        return nullptr;
                      }});
    faults.push_back({"ForeignMainExecutableInTemp_" + system, legacy,
                      [](const fs::path& drive, const std::vector<EntryContent>&) {
                        std::ofstream(drive / "Temp" / "durvane.exe", std::ios::binary) << "running elsewhere";
                        return nullptr;
                      },
                      true});
  }
  return faults;
}

class TempFaults : public UpdateTest, public ::testing::WithParamInterface<TempFault> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    RealFiles() = Files();
    for (const char* folder : {"help", "samples", "images"}) fs::create_directories(drive_.Path() / "Durvane" / folder);
    std::ofstream(drive_.Path() / "Durvane" / "durvane.exe", std::ios::binary) << "old program";
    std::ofstream(drive_.Path() / "Durvane" / "help" / "index.htm", std::ios::binary) << "old help";
  }
};

TEST_P(TempFaults, EndInTheDamagedPackageMessageWithNothingChanged) {
  const TempFault& c = GetParam();
  const std::vector<EntryContent> entries = PackageEntries(c.legacy);
  TestRelease release;
  release.legacyPackage = BuildPackage(PackageEntries(true));
  release.laterPackage = BuildPackage(PackageEntries(false));
  const std::string& package = c.legacy ? release.legacyPackage : release.laterPackage;

  FaultServer server(80);
  server.SetReplies({Reply().Write(PlainReply(release.Body())),
                     Reply().Write(PackageHead(static_cast<int64_t>(package.size())) + package)});
  LoadRegFixture("installed_later.reg");
  if (c.legacy) LoadRegFixture("legacy_system.reg");
  std::shared_ptr<SmallVolume> volume;
  if (c.arrange) volume = c.arrange(drive_.Path(), entries);
  if (volume) {
    ASSERT_TRUE(volume->Error().empty()) << volume->Error();
  }
  Machine before, tempBefore;
  BeforePress([&] {
    before = Snapshot(drive_.Path());
    tempBefore = Snapshot(drive_.Path() / "Temp");
  });

  const RunOutcome outcome = RunUpdate();
  const Machine after = Snapshot(drive_.Path());

  if (c.installs) {
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe"), entries[7].content);
    EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "samples" / "s.dvs"), entries[4].content);
    const Machine tempAfter = Snapshot(drive_.Path() / "Temp");
    EXPECT_TRUE(tempAfter.files == tempBefore.files) << "before:\n"
                                                     << Describe(tempBefore) << "after:\n"
                                                     << Describe(tempAfter);
    return;
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{kDamagedBox});
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(after == before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

INSTANTIATE_TEST_SUITE_P(Table, TempFaults, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace qmtest
