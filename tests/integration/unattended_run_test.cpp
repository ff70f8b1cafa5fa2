// The unattended mode as a scheduled task runs it: quillmoor.exe with its
// switches, through the program's entry, against real sockets (our fault
// server on port 80 for what a stock server will not do, nginx with the
// maker's configuration for whole updates). For every outcome: the exit
// code, the log line by line, the installation as expected, and no window:
// the window system is never asked for anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/waits.h"
#include "fake_windows/headless_ui.h"
#include "fake_windows/host_paths.h"
#include "fake_windows/memory_registry.h"
#include "fake_windows/system_ops.h"
#include "frontends/program.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "integration/outcome_reports.h"
#include "integration/peer_processes.h"
#include "integration/unattended_fixture.h"
#include "platform/files.h"
#include "platform/registry_ops.h"
#include "platform/system.h"
#include "support/delete_refusals.h"
#include "support/host_files.h"
#include "support/machine_snapshot.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "support/recorded_calls.h"
#include "support/signed_releases.h"
#include "texts.h"
#include "version.h"

namespace qmtest {
namespace {

struct Outcome {
  const char* label;
  std::string switches;
  bool legacy;
  std::function<void(Peers&)> serve;
  std::function<void()> arrange;  // table entries changed before the run
  int exitCode;
  std::vector<std::string> log;   // after the start line, the download's lines left out
  Installation installation;
  int connections;                // to the fault server; -1: not served by it
};

void PrintTo(const Outcome& c, std::ostream* os) { *os << c.label; }

const Outcome kOutcomes[] = {
    {"up to date",
     "/update " + std::string(kLogSwitch), false,
     [](Peers& p) {
       TestRelease release = Release();
       release.laterVersion = "1.00";
       ServeReplies(p, {Reply().Write(PlainReply(release.Body()))});
     },
     {}, 0, {"up-to-date|" + UpToDate("1.00"), "end|0"}, Installation::kUnchanged, 1},
    {"check finds an update due and downloads nothing",
     "/check " + std::string(kLogSwitch), false,
     [](Peers& p) { ServeReplies(p, {Reply().Write(PlainReply(Release().Body())), Serve(Release().laterPackage)}); },
     {}, 10, {"update-available|2.10", "end|10"}, Installation::kUnchanged, 1},
    {"check up to date",
     "/check " + std::string(kLogSwitch), true,
     [](Peers& p) {
       TestRelease release = Release();
       release.legacyVersion = "1.00";
       ServeReplies(p, {Reply().Write(PlainReply(release.Body()))});
     },
     {}, 0, {"up-to-date|" + UpToDate("1.00"), "end|0"}, Installation::kUnchanged, 1},
    {"installed on a legacy system",
     "/update " + std::string(kLogSwitch), true, [](Peers& p) { ServeWithNginx(p, Release()); }, {}, 11,
     Lines(kInstallingStatus, {std::string("status|") + kFinished, "installed|1.10", "end|11"}), Installation::kUpdated, -1},
    {"installed on a later system, handed over",
     "/update " + std::string(kLogSwitch), false, [](Peers& p) { ServeWithNginx(p, Release()); }, {}, 12,
     Lines(kInstallingStatus, {"installed|2.10", "companion-started|C:\\Durvane\\durupdate.exe", "end|12"}),
     Installation::kUpdated, -1},
    {"installed, the companion updater does not start",
     "/update " + std::string(kLogSwitch), false, [](Peers& p) { ServeWithNginx(p, Release()); },
     [] { System().startProgram = [](const std::string&, const std::string&, int) -> unsigned { return 2; }; }, 13,
     Lines(kInstallingStatus, {"installed|2.10", "companion-not-started|C:\\Durvane\\durupdate.exe", "end|13"}),
     Installation::kUpdated, -1},
    {"server fault",
     "/update " + std::string(kLogSwitch), false,
     [](Peers& p) { ServeReplies(p, {Reply().Write(PlainReply("<html>503</html>", "HTTP/1.1 503 Unavailable"))}); },
     {}, 31, {std::string("server-fault|") + kServerFault, "end|31"}, Installation::kUnchanged, 1},
    {"check meets a server fault",
     "/check " + std::string(kLogSwitch), false,
     [](Peers& p) {
       TestRelease release = Release();
       release.privateKey = TestKeyPath("other-private.pem");
       ServeReplies(p, {Reply().Write(PlainReply(release.Body()))});
     },
     {}, 31, {std::string("server-fault|") + kServerFault, "end|31"}, Installation::kUnchanged, 1},
    {"network error",
     "/update " + std::string(kLogSwitch), false, [](Peers&) {}, {}, 30,
     // Tried again three times, each a whole run of its own.
     {"network-error|" + OnLogLine(kNetworkError), "retry|1 of 3", "network-error|" + OnLogLine(kNetworkError),
      "retry|2 of 3", "network-error|" + OnLogLine(kNetworkError), "retry|3 of 3",
      "network-error|" + OnLogLine(kNetworkError), "end|30"},
     Installation::kUnchanged, -1},
    {"damaged package",
     "/update " + std::string(kLogSwitch), false,
     [](Peers& p) {
       const TestRelease release = Release();
       std::string other = release.laterPackage;
       other[other.size() / 2] ^= 0x01;
       ServeReplies(p, {Reply().Write(PlainReply(release.Body())), Serve(other)});
     },
     {}, 40, {std::string("package-damaged|") + kPackageDamaged, "end|40"}, Installation::kUnchanged, 2},
    {"refused: not registered",
     "/update " + std::string(kLogSwitch), true,
     [](Peers& p) {
       TestRelease release = Release();
       release.status = "-1";
       ServeReplies(p, {Reply().Write(PlainReply(release.Body()))});
     },
     {}, 21, {std::string("refused-not-registered|") + kNotInstalled, "end|21"}, Installation::kUnchanged, 1},
    {"refused: installed already",
     "/update " + std::string(kLogSwitch), false,
     [](Peers& p) {
       TestRelease release = Release();
       release.status = "-1";
       ServeReplies(p, {Reply().Write(PlainReply(release.Body()))});
     },
     {}, 22, {std::string("refused-already-installed|") + kAlreadyInstalled, "end|22"}, Installation::kUnchanged, 1},
    {"disk too full to update",
     "/update " + std::string(kLogSwitch), false,
     [](Peers& p) { ServeReplies(p, {Reply().Write(PlainReply(Release().Body())), Serve(Release().laterPackage)}); },
     [] { Files().freeBytes = [](const std::string&, uint64_t* bytes) { return *bytes = 1000, true; }; }, 41,
     {std::string("status|") + kPleaseWait, "cannot-update|" + OnLogLine(FormatMessage1(kDiskFull, "1")), "end|41"},
     Installation::kUnchanged, 2},
    {"registry refuses the settings",
     "/update " + std::string(kLogSwitch), true, [](Peers& p) { ServeWithNginx(p, Release()); },
     [] {
       static decltype(RegistryOps::set) realSet;
       realSet = Registry().set;
       Registry().set = [](RegKey* key, const std::string& name, const RegValue& value) {
         return name != "AX" && realSet(key, name, value);
       };
     },
     43, Lines(kInstallingStatus, {"error|" + FormatMessage1(kRegWriteFailed, "AX"), "end|43"}), Installation::kNotChecked, -1},
    {"product running past the wait",
     "/update /wait:3 " + std::string(kLogSwitch), true, [](Peers& p) { ServeWithNginx(p, Release()); },
     [] { RefusalsLeft() = -1; }, 50,
     {std::string("status|") + kPleaseWait, std::string("close-product|") + kCloseRunningProduct,
      "product-running|3 s", "end|50"},
     Installation::kUnchanged, -1},
    {"product closed within the wait",
     "/update /wait:3 " + std::string(kLogSwitch), true, [](Peers& p) { ServeWithNginx(p, Release()); },
     [] { RefusalsLeft() = 2; }, 11,
     Lines({std::string("status|") + kPleaseWait, std::string("close-product|") + kCloseRunningProduct},
           {std::string("status|") + kPreparing, std::string("status|") + kUpdating, std::string("status|") + kFinished,
            "installed|1.10", "end|11"}),
     Installation::kUpdated, -1},
    // Given up before anything changed: the main executable's read-only
    // attribute is back and the help folder, which the update would make
    // again, was never made.
    {"product running past the wait, read-only program, help folder missing",
     "/update /wait:3 " + std::string(kLogSwitch), false, [](Peers& p) { ServeWithNginx(p, Release()); },
     [] {
       RefusalsLeft() = -1;
       Files().removeName("C:\\Durvane\\help\\index.htm");
       Files().removeName("C:\\Durvane\\help");
       Files().setAttributes("C:\\Durvane\\durvane.exe", FILE_ATTRIBUTE_READONLY);
     },
     50,
     {std::string("status|") + kPleaseWait, std::string("close-product|") + kCloseRunningProduct,
      "product-running|3 s", "end|50"},
     Installation::kUnchanged, -1},
    {"product running, no wait",
     "/update /wait:0 " + std::string(kLogSwitch), true, [](Peers& p) { ServeWithNginx(p, Release()); },
     [] { RefusalsLeft() = -1; }, 50,
     {std::string("status|") + kPleaseWait, std::string("close-product|") + kCloseRunningProduct,
      "product-running|0 s", "end|50"},
     Installation::kUnchanged, -1},
};

class UnattendedOutcome : public UnattendedRun, public ::testing::WithParamInterface<Outcome> {};

TEST_P(UnattendedOutcome, ExitCodeLogAndInstallation) {
  const Outcome& c = GetParam();
  if (c.legacy) LoadRegFixture("legacy_system.reg");
  Peers peers;
  c.serve(peers);
  if (c.arrange) c.arrange();
  const qmtest::Machine before = Observed();

  EXPECT_EQ(Run(c.switches), c.exitCode);

  EXPECT_EQ(Log(), Lines({Start(c.switches)}, c.log));
  if (peers.fault) {
    EXPECT_EQ(peers.fault->Connections(), c.connections);
  }
  // An update that ran reports its outcome once, as the exit code names it;
  // a check, and a run that never got to an update, report nothing.
  static const std::set<int> kUpdateOutcomes = {11, 12, 13, 40, 41, 42, 43, 50};
  std::vector<std::string> expected;
  if (kUpdateOutcomes.contains(c.exitCode))
    expected.push_back(ReportTarget("HB-0042", "1.00", c.legacy ? "1.10" : "2.10", c.legacy, c.exitCode, false));
  if (peers.nginx && !expected.empty()) EXPECT_TRUE(peers.nginx->WaitAccessLog(kReportPath));
  EXPECT_EQ(peers.nginx   ? ReportsInAccessLog(peers.nginx->AccessLog())
            : peers.fault ? ReportsInRequests(peers.fault->Reports())
                          : std::vector<std::string>{},
            expected);
  const qmtest::Machine after = Observed();
  switch (c.installation) {
    case Installation::kUnchanged:
      EXPECT_TRUE(after == before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
      break;
    case Installation::kUpdated:
      EXPECT_EQ(Installed("durvane.exe"), c.legacy ? LegacyPackage().mainExe : LaterPackage().mainExe);
      EXPECT_EQ(RegistryText("Version"), c.legacy ? "1.10" : "2.10");
      EXPECT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
      break;
    case Installation::kNotChecked:
      break;
  }
  // Only an update on a later system hands over; nothing ever launches the product.
  std::vector<std::string> started;
  for (const qmtest::ExecutedCommand& command : qmtest::ExecutedCommands())
    started.push_back(command.program + "|" + command.commandLine);
  EXPECT_EQ(started, c.exitCode == 12 ? std::vector<std::string>{"C:\\Durvane\\durupdate.exe|\"C:\\Durvane\\durupdate.exe\" tekhulbz"}
                                      : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, UnattendedOutcome, ::testing::ValuesIn(kOutcomes));

// --- Around the table --------------------------------------------------------

TEST_F(UnattendedRun, TheWaitTriesAgainEachSecondAndEndsAtItsBound) {
  LoadRegFixture("legacy_system.reg");
  Peers peers;
  ServeWithNginx(peers, Release());
  RefusalsLeft() = -1;
  // The wait is measured on the system's clock. Here only the pauses move
  // it: the time a loaded machine takes between them is no waiting.
  System().tickCountMs = [] {
    uint64_t slept = 0;
    for (uint32_t ms : qmtest::RecordedSleeps()) slept += ms;
    return uint64_t{1000000} + slept;
  };
  EXPECT_EQ(Run("/update /wait:4 " + std::string(kLogSwitch)), 50);
  // The pauses of the wait, among the installation's own of 100 ms.
  int seconds = 0;
  for (uint32_t ms : qmtest::RecordedSleeps()) seconds += ms == 1000 ? 1 : 0;
  EXPECT_EQ(seconds, 4);
  EXPECT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec")) << "nothing is left to finish";
  EXPECT_EQ(RegistryText("Version"), "1.00");
}

// A release half installed (a folder where a file goes: exit 42) is finished
// by the next /update once the folder is gone, whatever the server answers
// by then, and however the release's version and serial stand beside the
// installed ones: a rollout signs both its releases with one serial, a step
// back signed on purpose has a lower version.
TEST_F(UnattendedRun, TheNextUpdateFinishesAReleaseLeftHalfInstalled) {
  struct Row {
    const char* label;
    const char* installedVersion;
    uint32_t installedSerial;
    const char* releaseVersion;
    uint32_t releaseSerial;
  };
  for (const Row& row : {Row{"rollout on the installed serial", "2.00", 1000, "2.10", 1000},
                         Row{"step back to a lower version", "2.20", 900, "2.10", 1000}}) {
    SCOPED_TRACE(row.label);
    fake_windows::MemoryRegistry& registry = fake_windows::TheMemoryRegistry();
    registry.SetValue(RegRoot::LocalMachine, kSettings, "Version", fake_windows::RegSz(row.installedVersion));
    registry.SetValue(RegRoot::LocalMachine, kSettings, "UpdateSerial", fake_windows::RegDword(row.installedSerial));
    Put("Durvane/durvane.exe", "old program");
    std::filesystem::remove_all(drive_.Path() / "Durvane" / "durupdate.exe");
    std::filesystem::create_directories(drive_.Path() / "Durvane" / "durupdate.exe");
    std::filesystem::remove(logs_.Path() / "quillmoor.log");
    qmtest::ClearExecutedCommands();

    TestRelease release = Release();
    release.laterVersion = row.releaseVersion;
    release.serial = row.releaseSerial;
    // By the next run the rollout is halted: the server names the installed
    // version, which alone would read as "up to date".
    TestRelease halted = release;
    halted.laterVersion = row.installedVersion;
    Peers peers;
    ServeReplies(peers, {Reply().Write(PlainReply(release.Body())), Serve(release.laterPackage),
                         Reply().Write(PlainReply(halted.Body()))});

    EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 42);
    EXPECT_EQ(Log().back(), "end|42");
    EXPECT_EQ(Installed("durvane.exe"), LaterPackage().mainExe);
    EXPECT_TRUE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
    EXPECT_EQ(RegistryText("Version"), row.installedVersion);

    std::filesystem::remove(drive_.Path() / "Durvane" / "durupdate.exe");
    EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 12);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{std::string("installed|") + row.releaseVersion,
                                        "companion-started|C:\\Durvane\\durupdate.exe", "end|12"}));
    EXPECT_EQ(peers.fault->Connections(), 2) << "the finish asks the server nothing";
    EXPECT_EQ(Installed("durvane.exe"), LaterPackage().mainExe);
    EXPECT_EQ(Installed("durupdate.exe"), ProgramBytes(64, 20));
    EXPECT_EQ(RegistryText("Version"), row.releaseVersion);
    RegValue serial;
    ASSERT_TRUE(registry.GetValue(RegRoot::LocalMachine, kSettings, "UpdateSerial", &serial));
    EXPECT_EQ(serial.data, fake_windows::RegDword(row.releaseSerial).data);
    EXPECT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
    EXPECT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.pkg"));
  }
}

TEST_F(UnattendedRun, TheLogIsInTempUnlessNamedAndGrowsFromRunToRun) {
  Peers peers;
  TestRelease release = Release();
  release.laterVersion = "1.00";
  ServeReplies(peers, {Reply().Write(PlainReply(release.Body()))});
  EXPECT_EQ(Run("/update"), 0);
  EXPECT_EQ(Run("/CHECK"), 0);
  EXPECT_EQ(Log(drive_.Path() / "Temp" / "quillmoor.log"),
            (std::vector<std::string>{Start("/update"), "up-to-date|" + UpToDate("1.00"), "end|0", Start("/CHECK"),
                                      "up-to-date|" + UpToDate("1.00"), "end|0"}));
}

TEST_F(UnattendedRun, TheDownloadIsLoggedByTenths) {
  LoadRegFixture("legacy_system.reg");
  Peers peers;
  // A package of many receive blocks: no block holds a tenth of it, so the
  // bar passes every tenth however the blocks arrive.
  TestRelease release = Release();
  LegacyPackage large;
  large.mainExe = ProgramBytes(200000, 12);
  release.legacyPackage = large.bytes();
  ServeReplies(peers, {Reply().Write(PlainReply(release.Body())), Serve(release.legacyPackage)});
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 11);
  std::vector<std::string> download;
  for (const std::string& line : Log(true))
    if (line.starts_with("download|")) download.push_back(line);
  EXPECT_EQ(download, (std::vector<std::string>{"download|0%", "download|10%", "download|20%", "download|30%",
                                                "download|40%", "download|50%", "download|60%", "download|70%",
                                                "download|80%", "download|90%", "download|100%"}));
}

// Runs that end before the engine asks anything of the network.
struct EarlyEnd {
  const char* label;
  std::string switches;
  std::string registry;  // REGEDIT4 lines over the installed product
  int exitCode;
  std::vector<std::string> log;  // after the start line; empty: no log is written
};

void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.label; }

class UnattendedEarlyEnd : public UnattendedRun, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(UnattendedEarlyEnd, NothingIsAskedOfTheServer) {
  const EarlyEnd& c = GetParam();
  if (!c.registry.empty()) {
    std::string error;
    ASSERT_TRUE(fake_windows::TheMemoryRegistry().LoadRegText("REGEDIT4\r\n\r\n" + c.registry, &error)) << error;
  }
  FaultServer server(80);
  server.SetReplies({Reply().Write(PlainReply(Release().Body()))});
  const qmtest::Machine before = Observed();

  EXPECT_EQ(Run(c.switches), c.exitCode);

  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(Observed() == before);
  if (c.log.empty()) {
    EXPECT_TRUE(std::filesystem::is_empty(logs_.Path())) << "no log where none can be written";
  } else {
    EXPECT_EQ(Log(), Lines({Start(c.switches)}, c.log));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnattendedEarlyEnd,
    ::testing::Values(
        EarlyEnd{"not installed", "/update " + std::string(kLogSwitch),
                 "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"InstallDir\"=-\r\n",
                 20, {std::string("not-installed|") + kNotInstalled, "end|20"}},
        EarlyEnd{"installation folder not a text", "/check " + std::string(kLogSwitch),
                 "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"InstallDir\"=dword:00000001\r\n", 23,
                 {"error|" + FormatMessage1(kRegBadType, "InstallDir"), "end|23"}},
        EarlyEnd{"proxy port not a number", "/update " + std::string(kLogSwitch),
                 "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
                 "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:proxy\"\r\n",
                 23, {"error|" + FormatMessage1(kNotAnInteger, "proxy"), "end|23"}},
        EarlyEnd{"unknown switch", "/update /quiet " + std::string(kLogSwitch), "", 2,
                 {"bad-switch|/quiet", "end|2"}},
        EarlyEnd{"no mode", std::string(kLogSwitch), "", 2, {"bad-switch|" + std::string(kLogSwitch), "end|2"}},
        EarlyEnd{"log cannot be written", "/update \"/log:D:\\no such folder\\q.log\"", "", 3, {}}));

// --- Interrupted updates ------------------------------------------------------

decltype(FileOps::nameHeldFile)& RealName() {
  static decltype(FileOps::nameHeldFile) real = nullptr;
  return real;
}

// A file that cannot be installed stops the update with its record kept.
void RefuseToPlaceMainExecutable() {
  RealName() = Files().nameHeldFile;
  Files().nameHeldFile = [](HeldFile* file, const std::string& to) {
    return !to.ends_with("\\durvane.exe") && RealName()(file, to);
  };
}

void PlaceFilesAgain() { Files().nameHeldFile = RealName(); }

TEST_F(UnattendedRun, AFailedUpdateIsFinishedByTheNextUpdateWithoutADownload) {
  LoadRegFixture("legacy_system.reg");
  Peers peers;
  const TestRelease release = Release();
  ServeReplies(peers, {Reply().Write(PlainReply(release.Body())), Serve(release.legacyPackage)});
  RefuseToPlaceMainExecutable();
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 42);
  EXPECT_EQ(Log().back(), "end|42");
  EXPECT_EQ(Log()[Log().size() - 2], std::string("update-failed|") + kUpdateFailed);
  EXPECT_TRUE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
  EXPECT_EQ(RegistryText("Version"), "1.00");

  PlaceFilesAgain();
  std::filesystem::remove(logs_.Path() / "quillmoor.log");
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 11);
  EXPECT_EQ(peers.fault->Connections(), 2) << "the second run downloads nothing";
  EXPECT_EQ(ReportsInRequests(peers.fault->Reports()),
            (std::vector<std::string>{ReportTarget("HB-0042", "1.00", "1.10", true, 42, false),
                                      ReportTarget("HB-0042", "1.00", "1.10", true, 11, true)}));
  EXPECT_EQ(Log(), Lines({Start("/update " + std::string(kLogSwitch))},
                         Lines(kInstallingStatus, {std::string("status|") + kFinished, "installed|1.10", "end|11"})));
  EXPECT_EQ(Installed("durvane.exe"), LegacyPackage().mainExe);
  EXPECT_EQ(RegistryText("Version"), "1.10");
}

// An update that failed and that the next run cannot finish (its record was
// written for another TEMP folder, its kept package is gone) is undone: the
// old version is back, the run ends there with 45, and the server hears the
// outcome and nothing else.
struct Undone {
  const char* label;
  bool otherTemp;        // else the kept package goes
  const char* reason;
  const char* reportedTo;  // a record not believed names no version
};

void PrintTo(const Undone& c, std::ostream* os) { *os << c.label; }

class UnattendedUndone : public UnattendedRun, public ::testing::WithParamInterface<Undone> {};

TEST_P(UnattendedUndone, TheOldVersionIsBackAndTheRunEnds) {
  const Undone& c = GetParam();
  LoadRegFixture("legacy_system.reg");
  Peers peers;
  TestRelease release = Release();
  ServeReplies(peers, {Reply().Write(PlainReply(release.Body())), Serve(release.legacyPackage)});
  const Machine before = Snapshot(drive_.Path() / "Durvane");
  RefuseToPlaceMainExecutable();
  ASSERT_EQ(Run("/update " + std::string(kLogSwitch)), 42);
  ASSERT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "durvane.exe"));

  PlaceFilesAgain();
  if (c.otherTemp) {
    std::filesystem::create_directories(drive_.Path() / "Temp2");
    fake_windows::SetEnvOverride("TEMP", "C:\\Temp2");
  } else {
    std::filesystem::remove(drive_.Path() / "Durvane" / "quillmoor-update.pkg");
  }
  std::filesystem::remove(logs_.Path() / "quillmoor.log");
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 45);

  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "update-undone|" + OnLogLine(FormatMessage1(kUndone, c.reason)));
  EXPECT_EQ(log.back(), "end|45");
  EXPECT_FALSE(std::filesystem::exists(drive_.Path() / "Durvane" / "quillmoor-update.rec"));
  const Machine after = Snapshot(drive_.Path() / "Durvane");
  EXPECT_EQ(after.files, before.files) << Differences(after, before);
  EXPECT_EQ(RegistryText("Version"), "1.00");
  EXPECT_EQ(ReportsInRequests(peers.fault->Reports()),
            (std::vector<std::string>{ReportTarget("HB-0042", "1.00", "1.10", true, 42, false),
                                      ReportTarget("HB-0042", "1.00", c.reportedTo, true, 45, true)}));
}

INSTANTIATE_TEST_SUITE_P(Table, UnattendedUndone,
                         ::testing::Values(Undone{"RecordForAnotherTemp", true, kRecordUntrusted, ""},
                                           Undone{"KeptPackageGone", false, kKeptPackageMissing, "1.10"}));

}  // namespace
}  // namespace qmtest
