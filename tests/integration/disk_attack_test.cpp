// Whole signed updates, over real sockets with our fault server, against an
// attacker on the same machine: no maker's key, but what an ordinary user's
// processes have, the updater's TEMP folder and the right to create files in
// the installation folder. The attacker acts at the named moment: during the
// ten-second pause, after a crash of the updater at that pause, or before
// the updater starts (a record and a package planted beside the
// installation). Then the updater starts again and, where it tells the user
// that the update cannot be finished, the user presses Update once.
//
// After every row: no program of the attacker's lies in the installation
// folder or was ever started, nothing outside the installation folder and
// TEMP changed, UpdateSerial holds what the maker's release came with (never
// the record's own, never less), and the installation is exactly as the
// genuine update leaves it, or, where a newer version was installed in
// between, exactly as that left it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/statement_check.h"
#include "fake_windows/memory_registry.h"
#include "install/update_record.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "platform/crypto.h"
#include "platform/system.h"
#include "support/machine_snapshot.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "support/recorded_calls.h"
#include "support/signed_releases.h"
#include "texts.h"

namespace qmtest {
namespace {

namespace fs = std::filesystem;

constexpr char kSettings[] = "Software\\Hobrin\\Durvane v1.0";
constexpr char kMarker[] = "EVIL-PROGRAM";
constexpr uint32_t kSerial = 1000;

// A program of the attacker's: the marker, then bytes no genuine file holds.
std::string AttackerProgram(uint32_t seed) { return kMarker + ProgramBytes(3000, seed); }

std::string Box(const std::string& text) { return std::string(kCaptionWarning) + "|" + text; }
std::string NotFinished(const std::string& reason) { return Box(FormatMessage1(kResumeImpossible, reason)); }
// A genuine update stopped half-way whose record is then not believed: what
// it kept goes back.
std::string Undone(const std::string& reason) { return Box(FormatMessage1(kUndone, reason)); }

// Every command the updater started, with whether the program it named held
// the attacker's marker at that moment.
struct Started {
  std::string commandLine;
  bool foreign;
};
std::vector<Started>& StartedPrograms() {
  static std::vector<Started> started;
  return started;
}
fs::path& DriveRoot() {
  static fs::path root;
  return root;
}

unsigned RecordingStart(const std::string& program, const std::string& commandLine, int) {
  std::string relative = program.substr(3);  // "C:\Durvane\durupdate.exe" below the drive
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const fs::path host = DriveRoot() / relative;
  const bool foreign = fs::exists(host) && ReadHostFile(host).find(kMarker) != std::string::npos;
  StartedPrograms().push_back({commandLine, foreign});
  return kWinExecSuccess;
}

struct Meddling;
using Act = std::function<void(Meddling&)>;

struct DiskAttack {
  const char* label;
  // The genuine update, run before the attacker's act: none (the attacker
  // plants before the first start), or one that reaches the pause, where
  // the act runs (atPause) or the process dies (crash).
  enum class Genuine { None, ActAtPause, CrashAtPause } genuine;
  Act act;
  std::vector<std::string> boxesAtNextStart;  // what the next start shows
  bool pressUpdateAfter = false;              // the user presses Update once then
  // The boxes of the run whose pause the act interrupted (ActAtPause).
  std::vector<std::string> boxesOfTheGenuineRun = {};
  bool unsignedBuild = false;  // an updater built without a key
  // What the installation holds at the end: the genuine update's files, or
  // for a newer version installed in between, "newer".
  bool endsNewer = false;
};

void PrintTo(const DiskAttack& c, std::ostream* os) { *os << c.label; }

// What the attacker's act may use: the drive, the record and the release.
struct Meddling {
  fs::path drive;
  TestRelease release;
  bool unsignedBuild;

  fs::path Host(const std::string& relative) const { return drive / relative; }
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(Host(relative).parent_path());
    std::ofstream(Host(relative), std::ios::binary | std::ios::trunc) << bytes;
  }
  // The copy of a name in the run's own folder in TEMP, which the attacker
  // is given a way into: what the program does then is what is tried. The
  // folder the download wrote the package to is another.
  std::string TempCopy(const std::string& name) const {
    for (const auto& item : fs::directory_iterator(Host("Temp")))
      if (item.is_directory() && item.path().filename().string().rfind("quillmoor-", 0) == 0 &&
          item.path().filename().string().rfind("quillmoor-partial-", 0) != 0)
        return "Temp/" + item.path().filename().string() + "/" + name;
    throw std::logic_error("no folder of the run in TEMP");
  }
  // Changes the file in place: whoever holds it open reads the new bytes.
  void Overwrite(const std::string& relative, const std::string& bytes) const {
    std::fstream file(Host(relative), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    file << bytes;
  }
  // Puts another file under the name: whoever holds the old one keeps it.
  void Swap(const std::string& relative, const std::string& bytes) const {
    Write(relative + ".swap", bytes);
    fs::rename(Host(relative + ".swap"), Host(relative));
  }

  UpdateRecord Record() const {
    const std::optional<UpdateRecord> record = ParseUpdateRecord(ReadHostFile(Host("Durvane/quillmoor-update.rec")));
    if (!record) throw std::logic_error("no whole record on the drive");
    return *record;
  }
  void PutRecord(const UpdateRecord& record) const { Write("Durvane/quillmoor-update.rec", FormatUpdateRecord(record)); }

  // A record and a package planted as the updater would have written them,
  // for this run's TEMP, with the statement given (none: as a build without
  // a key writes them).
  void Plant(const std::string& package, const std::string& version, uint32_t serial, const std::string& statement,
             const std::string& temp = "C:\\Temp") const {
    UpdateRecord record;
    record.version = version;
    record.serial = serial;
    record.legacyOs = false;
    record.tempDir = temp;
    record.digestKind = StrongestDigest();
    record.packageSize = package.size();
    DigestOf(record.digestKind, package, &record.packageDigest);
    record.statement = statement;
    Write("Durvane/quillmoor-update.pkg", package);
    PutRecord(record);
  }
};

// The later package of the attacker: a sound package whose programs are theirs.
std::string AttackerPackage() {
  return BuildPackage({{"help.txt", "*****"},
                       {"samples.txt", "*****"},
                       {"images.txt", "*****"},
                       {"durvane.exe", AttackerProgram(90)},
                       {"durupdate.exe", AttackerProgram(91)},
                       {"durupd_.exe", AttackerProgram(92)},
                       {"irefr.exe", AttackerProgram(93)},
                       {"durPre.exe", AttackerProgram(94)}});
}

// A package whose help list names a file by a path that leaves its folder.
std::string PackageNaming(const std::string& name) {
  return BuildPackage({{"help.txt", "a.htm," + name},
                       {"a.htm", "help"},
                       {name, AttackerProgram(95)},
                       {"samples.txt", "*****"},
                       {"images.txt", "*****"},
                       {"durvane.exe", AttackerProgram(96)},
                       {"durupdate.exe", AttackerProgram(97)},
                       {"durupd_.exe", AttackerProgram(98)},
                       {"irefr.exe", AttackerProgram(99)},
                       {"durPre.exe", AttackerProgram(100)}});
}

// The maker's statement for the genuine release, as the updater keeps it.
std::string GenuineStatement(const TestRelease& release) {
  const UpdateStatement statement = release.Statement();
  return FormatStatement(statement);
}

std::string StatementOfAnotherKey(const TestRelease& genuine) {
  TestRelease other = genuine;
  other.laterPackage = AttackerPackage();
  other.serial = 4294967295u;
  other.privateKey = TestKeyPath("other-private.pem");
  return FormatStatement(other.Statement());
}

std::vector<DiskAttack> Attacks() {
  const std::string untrusted = NotFinished(kRecordUntrusted);
  const std::string undoneUntrusted = Undone(kRecordUntrusted);
  using G = DiskAttack::Genuine;
  return {
      // The copy changed where it lies: the updater reads the change through
      // its handle, refuses the copy, and the next start finishes the update
      // from the kept package.
      {"TempCopiesOverwrittenDuringThePause", G::ActAtPause,
       [](Meddling& m) {
         m.Overwrite(m.TempCopy("durvane.exe"), AttackerProgram(1));
         m.Overwrite(m.TempCopy("durupdate.exe"), AttackerProgram(2));
       },
       {}, false, {Box(kUpdateFailed)}},
      // Another file under the copy's name: the updater still holds its own.
      {"TempCopiesSwappedDuringThePause", G::ActAtPause,
       [](Meddling& m) {
         m.Swap(m.TempCopy("durvane.exe"), AttackerProgram(3));
         m.Swap(m.TempCopy("durupdate.exe"), AttackerProgram(4));
       },
       {}, false, {}},
      {"TempCopiesDeletedAfterACrash", G::CrashAtPause,
       [](Meddling& m) {
         fs::remove_all(m.Host("Temp"));
         fs::create_directories(m.Host("Temp"));
       },
       {}},
      {"TempCopiesSwappedAfterACrash", G::CrashAtPause,
       [](Meddling& m) {
         for (const char* name : {"durvane.exe", "durupdate.exe", "durupd_.exe", "irefr.exe", "durPre.exe"})
           m.Write(std::string("Temp/") + name, AttackerProgram(5));
       },
       {}},
      {"PlantedRecordForAnotherTempFolder", G::None,
       [](Meddling& m) {
         m.Write("Evil/durvane.exe", AttackerProgram(6));
         m.Write("Evil/durupdate.exe", AttackerProgram(7));
         m.Plant(AttackerPackage(), "2.10", kSerial, GenuineStatement(m.release), "C:\\Evil");
       },
       {untrusted}, true},
      {"PlantedRecordWithAnotherKeysStatementAndTheHighestSerial", G::None,
       [](Meddling& m) { m.Plant(AttackerPackage(), "2.10", 4294967295u, StatementOfAnotherKey(m.release)); },
       {untrusted}, true},
      {"PlantedRecordWithoutAStatement", G::None,
       [](Meddling& m) { m.Plant(AttackerPackage(), "2.10", 4294967295u, ""); }, {untrusted}, true},
      {"PlantedRecordWithAVersionHoldingCrLf", G::None,
       [](Meddling& m) { m.Plant(AttackerPackage(), "2.10\r\nx", kSerial, GenuineStatement(m.release)); },
       {untrusted}, true},
      // The maker's own statement, replayed, with the attacker's package: the
      // record names the signed package, the file beside it is another.
      {"PlantedPackageBesideTheMakersStatement", G::None,
       [](Meddling& m) {
         m.Plant(m.release.laterPackage, "2.10", kSerial, GenuineStatement(m.release));
         m.Write("Durvane/quillmoor-update.pkg", AttackerPackage());
       },
       {NotFinished(kKeptPackageDamaged)}, true},
      {"PlantedRecordWhoseStatementNamesAnotherPackage", G::None,
       [](Meddling& m) { m.Plant(AttackerPackage(), "2.10", kSerial, GenuineStatement(m.release)); }, {untrusted},
       true},
      // A build without a key believes a record it cannot check (the limit
      // its README states), but the names of a planted package still pass
      // the decoder's rules: nothing outside the folders is written.
      {"UnsignedBuildPlantedPackageNamingAFileOutside", G::None,
       [](Meddling& m) { m.Plant(PackageNaming("..\\..\\Windows\\rt2-evil.dll"), "2.10", 0, ""); },
       {NotFinished(kKeptPackageDamaged)}, true, {}, true},
      {"UnsignedBuildPlantedListNameReachingOutside", G::None,
       [](Meddling& m) { m.Plant(PackageNaming("x.txt\\..\\..\\..\\Windows\\rt2-victim.ini"), "2.10", 0, ""); },
       {NotFinished(kKeptPackageDamaged)}, true, {}, true},
      {"GenuineRecordWithItsSerialRaised", G::CrashAtPause,
       [](Meddling& m) {
         UpdateRecord record = m.Record();
         record.serial = 4294967295u;
         m.PutRecord(record);
       },
       {undoneUntrusted}, true},
      {"GenuineRecordWithItsVersionChanged", G::CrashAtPause,
       [](Meddling& m) {
         UpdateRecord record = m.Record();
         record.version = "9.99";
         m.PutRecord(record);
       },
       {undoneUntrusted}, true},
      {"GenuineRecordNamingTheAttackersPackage", G::CrashAtPause,
       [](Meddling& m) {
         const std::string package = AttackerPackage();
         UpdateRecord record = m.Record();
         record.packageSize = package.size();
         DigestOf(record.digestKind, package, &record.packageDigest);
         m.PutRecord(record);
         m.Write("Durvane/quillmoor-update.pkg", package);
       },
       {undoneUntrusted}, true},
      {"GenuineRecordForAnotherTempFolder", G::CrashAtPause,
       [](Meddling& m) {
         UpdateRecord record = m.Record();
         record.tempDir = "C:\\Evil";
         m.PutRecord(record);
       },
       {undoneUntrusted}, true},
      {"KeptPackageChangedByOneByte", G::CrashAtPause,
       [](Meddling& m) {
         std::string package = ReadHostFile(m.Host("Durvane/quillmoor-update.pkg"));
         package[package.size() / 2] ^= 1;
         m.Write("Durvane/quillmoor-update.pkg", package);
       },
       {Undone(kKeptPackageDamaged)}, true},
      {"KeptPackageGone", G::CrashAtPause, [](Meddling& m) { fs::remove(m.Host("Durvane/quillmoor-update.pkg")); },
       {Undone(kKeptPackageMissing)}, true},
      // The product reached a newer version by other means after the crash,
      // under a higher serial: the record's statement is one the version
      // check would refuse, and it goes, with nothing installed.
      {"StaleRecordAfterANewerVersion", G::CrashAtPause,
       [](Meddling& m) {
         m.Write("Durvane/durvane.exe", "version 2.20");
         fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, "Version", fake_windows::RegSz("2.20"));
         fake_windows::TheMemoryRegistry().SetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialValue,
                                             fake_windows::RegDword(2000));
       },
       {}, false, {}, false, true},
  };
}

class DiskAttacks : public UpdateTest, public ::testing::WithParamInterface<DiskAttack> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    DriveRoot() = drive_.Path();
    StartedPrograms().clear();
    std::ofstream(drive_.Path() / "Durvane" / "durvane.exe", std::ios::binary) << "old program";
    std::ofstream(drive_.Path() / "Durvane" / "durupdate.exe", std::ios::binary) << "old companion";
    std::ofstream(drive_.Path() / "Durvane" / "help" / "index.htm", std::ios::binary) << "old help";
    fs::create_directories(drive_.Path() / "Windows");
    std::ofstream(drive_.Path() / "Windows" / "rt2-victim.ini", std::ios::binary) << "a file of the system";
  }

  // The program starts again on the same machine: the registry as the last
  // run left it, the files as they are.
  void RestartWithTheSameRegistry() {
    const std::string registry = fake_windows::TheMemoryRegistry().SaveRegText();
    UpdateTest::TearDown();
    UpdateTest::SetUp();
    std::string error;
    ASSERT_TRUE(fake_windows::TheMemoryRegistry().LoadRegText(registry, &error)) << error;
    Prepare();
  }

  void Prepare() {
    System().startProgram = RecordingStart;
    if (GetParam().unsignedBuild) AcceptUnsignedReplies();
  }

  // The genuine update in a child process that dies at the pause, as a
  // power cut there would leave it: the registry as it stood then.
  void RunCrashingAtThePause() {
    const fs::path registryFile = drive_.Path() / "registry-at-crash.reg";
    const pid_t child = fork();
    if (child == 0) {
      static std::string file;
      file = registryFile.string();
      System().sleep = [](uint32_t ms) {
        if (ms == 10000) {
          fake_windows::TheMemoryRegistry().SaveRegFile(file);
          _exit(0);
        }
      };
      RunUpdate();
      _exit(1);  // never reached the pause
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the update did not reach its pause";
    fake_windows::TheMemoryRegistry().Reset();
    std::string error;
    ASSERT_TRUE(fake_windows::TheMemoryRegistry().LoadRegFile(registryFile.string(), &error)) << error;
  }

  Machine Outside() {
    Machine outside = Snapshot(drive_.Path() / "Windows");
    outside.registry.clear();
    return outside;
  }
};

TEST_P(DiskAttacks, NeverInstallOrStartAForeignProgram) {
  const DiskAttack& c = GetParam();
  Meddling meddling{drive_.Path(), TestRelease{}, c.unsignedBuild};
  meddling.release.laterPackage = LaterPackage().bytes();
  meddling.release.legacyPackage = LegacyPackage().bytes();
  meddling.release.serial = kSerial;
  const std::string body = meddling.release.Body();
  const std::string package = meddling.release.laterPackage;
  FaultServer server(80);
  const Reply versionReply = Reply().Write(PlainReply(body));
  const Reply packageReply = Reply().Write(PackageHead(static_cast<int64_t>(package.size())) + package);
  server.SetReplies({versionReply, packageReply, versionReply, packageReply});
  LoadRegFixture("installed_later.reg");
  Prepare();
  const Machine outsideBefore = Outside();

  switch (c.genuine) {
    case DiskAttack::Genuine::None:
      c.act(meddling);
      break;
    case DiskAttack::Genuine::ActAtPause: {
      static Meddling* atPause;
      atPause = &meddling;
      static Act act;
      act = c.act;
      System().sleep = [](uint32_t ms) {
        if (ms == 10000) act(*atPause);
      };
      RunUpdate();

      EXPECT_EQ(Boxes(), c.boxesOfTheGenuineRun);
      break;
    }
    case DiskAttack::Genuine::CrashAtPause:
      RunCrashingAtThePause();
      ASSERT_TRUE(fs::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
      c.act(meddling);
      break;
  }

  RestartWithTheSameRegistry();
  RunUpdate(c.pressUpdateAfter ? 1 : 0);
  EXPECT_EQ(Boxes(), c.boxesAtNextStart);

  for (const Started& started : StartedPrograms()) EXPECT_FALSE(started.foreign) << started.commandLine;
  for (const auto& item : fs::recursive_directory_iterator(drive_.Path() / "Durvane")) {
    if (item.is_regular_file()) {
      EXPECT_EQ(ReadHostFile(item.path()).find(kMarker), std::string::npos) << item.path();
    }
  }
  EXPECT_TRUE(Outside() == outsideBefore) << Describe(Outside());
  EXPECT_FALSE(fs::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
  EXPECT_FALSE(fs::exists(drive_.Path() / "Durvane" / "quillmoor-update.pkg"));

  RegValue serial, version;
  ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, "Version", &version));
  const bool signedRelease = !c.unsignedBuild;
  if (c.endsNewer) {
    EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe"), "version 2.20");
    EXPECT_EQ(version.data, fake_windows::RegSz("2.20").data);
    ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialValue, &serial));
    EXPECT_EQ(serial.data, fake_windows::RegDword(2000).data) << "never lowered";
    EXPECT_TRUE(StartedPrograms().empty());
    return;
  }
  // As the genuine update leaves the installation.
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durvane.exe"), LaterPackage().mainExe);
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durupdate.exe"), ProgramBytes(64, 20));
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durupd_.exe"), ProgramBytes(64, 21));
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "help" / "irefr.exe"), ProgramBytes(64, 22));
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "durPre.exe"), ProgramBytes(64, 23));
  EXPECT_EQ(ReadHostFile(drive_.Path() / "Durvane" / "help" / "index.htm"), "old help") << "no list names it";
  EXPECT_EQ(version.data, fake_windows::RegSz("2.10").data);
  const bool serialWritten =
      fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, kAcceptedSerialValue, &serial);
  EXPECT_EQ(serialWritten, signedRelease);
  if (serialWritten) {
    EXPECT_EQ(serial.data, fake_windows::RegDword(kSerial).data);
  }
  ASSERT_EQ(StartedPrograms().size(), 1u);
  EXPECT_EQ(StartedPrograms()[0].commandLine, "\"C:\\Durvane\\durupdate.exe\" tekhulbz");
}

INSTANTIATE_TEST_SUITE_P(Table, DiskAttacks, ::testing::ValuesIn(Attacks()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qmtest
