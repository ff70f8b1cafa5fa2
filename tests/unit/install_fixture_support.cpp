#include "unit/install_fixture.h"

#include <filesystem>
#include <memory>
#include <numeric>

#include "client/statement_check.h"
#include "client/version_reply.h"
#include "install/installation.h"
#include "platform/files.h"
#include "support/held_packages.h"
#include "shell/window_states.h"
#include "support/recorded_calls.h"
#include "support/signed_releases.h"

void InstallTest::SetUp() {
  UpdateTest::SetUp();
  PutFreshInstallation();
}

void InstallTest::PutFreshInstallation() {
  EndRun();
  std::filesystem::remove_all(Host("Durvane"));
  MapDrive();
  registry().Reset();
  LoadRegFixture("installed.reg");
  ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"InstallDir\"=\"C:\\\\Durvane\"\r\n");
}

void InstallTest::Install(bool legacy, const std::string& package, const std::function<void()>& justBefore) {
  ApplyReg(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n") +
           "\"ProductName\"=\"" + (legacy ? "Microsoft Windows XP" : "Windows 10 Pro") + "\"\r\n");
  ASSERT_TRUE(StartEngine());
  ASSERT_EQ(Ctx().startup.LegacyOs, legacy);
  AcceptSignedRelease(package, releaseVersion_, releaseSerial_);
  Ctx().Package = qmtest::HeldPackageOf(package);
  ASSERT_NE(Ctx().Package, nullptr);
  // The window as the download leaves it: the main window back, offering nothing.
  frontEnd().Offer(Command::kClose, false);
  frontEnd().Offer(Command::kUpdate, false);
  frontEnd().ShowMainWindow(true);
  frontEnd().ClearCalls();
  qmtest::ClearRecordedSleeps();
  qmtest::ClearOsEventLog();
  if (justBefore) justBefore();
  // What the engine does once its download brought the package.
  StepsShownOn steps(frontEnd(), Ctx().startup);
  const InstallResult result = InstallRelease(Ctx(), steps, PackageOrigin::kDownloaded);
  if (ShowInstallResult(frontEnd(), result, PackageOrigin::kDownloaded, Ctx().startup) == Next::kCloseProgram)
    Engine().Close();
}

void InstallTest::InstallFailingTheMainExecutable(bool legacy, const std::string& package) {
  static auto* realName = Files().nameHeldFile;
  realName = Files().nameHeldFile;
  Files().nameHeldFile = [](HeldFile* file, const std::string& to) {
    return to != "C:\\Durvane\\durvane.exe" && realName(file, to);
  };
  Install(legacy, package);
  Files().nameHeldFile = realName;
}

void InstallTest::AcceptSignedRelease(const std::string& package, const std::string& version, uint32_t serial) {
  qmtest::TestRelease release;
  // A package cut to nothing could never have been signed; it stands in for
  // one byte the signed package would have held.
  release.legacyPackage = release.laterPackage = package.empty() ? std::string(1, '\0') : package;
  release.legacyVersion = release.laterVersion = version;
  release.serial = serial;
  const std::string body = release.Body();
  ASSERT_TRUE(AcceptStatement(Ctx(), body, ReadMarkedPieces(body)));
  Ctx().release.LatestVersion = version;
}

uint32_t InstallTest::TotalPause() {
  const auto& sleeps = qmtest::RecordedSleeps();
  return std::accumulate(sleeps.begin(), sleeps.end(), 0u);
}
