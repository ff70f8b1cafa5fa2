// The installation of a package as the download hands it over, on the
// tests' machine: drive C: with TEMP and an installation of Durvane in
// C:\Durvane, the registry of an installed product, and the update engine
// with the recording front end. The download itself is left out: the
// package is in memory, and the maker's statement for it was accepted.
#pragma once

#include <functional>
#include <string>

#include "support/machine_test.h"
#include "support/packages.h"

inline constexpr char kSettingsKeyPath[] = "Software\\Hobrin\\Durvane v1.0";

using qmtest::BuildPackage;
using qmtest::EntryContent;
using qmtest::FullPackage;

class InstallTest : public qmtest::UpdateTest {
 protected:
  void SetUp() override;
  // The machine as SetUp leaves it, for a test's next row: no run, the
  // registry of the installed product, empty installation folders.
  void PutFreshInstallation();

  // Starts the updater on a legacy or later system and runs the installation
  // of the package, as the download hands it over; justBefore runs right
  // before the installation begins.
  void Install(bool legacy, const std::string& package, const std::function<void()>& justBefore = {});
  // The same, with the main executable's copy refused: the update fails with
  // its record left for the next start, and the call works again after.
  void InstallFailingTheMainExecutable(bool legacy, const std::string& package);
  // The version check's part: the maker's statement for this package, signed
  // with the tests' key, which the test builds carry, accepted as a reply
  // that names it is accepted.
  void AcceptSignedRelease(const std::string& package, const std::string& version, uint32_t serial);
  // The pauses since the installation began, in all.
  uint32_t TotalPause();

  // The release Install installs: its version and its statement's serial.
  std::string releaseVersion_ = "1.10";
  uint32_t releaseSerial_ = 1000;

  // The drive under its former name.
  qmtest::TempFolder& root = drive_;
};
