// A whole installation on the POSIX backend, as the download hands it over:
// a package in memory, a drive C: in a folder of the test with TEMP and an
// installation of Durvane with its group folders, the registry of an
// installed product.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "client/statement_check.h"
#include "client/update_paths.h"
#include "client/version_reply.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/os_event_log.h"
#include "platform/posix/system_ops.h"
#include "platform/system.h"
#include "shell/program.h"
#include "shell/run_state.h"
#include "shell/unit1.h"
#include "unit/package_test_support.h"
#include "unit/posix_temp_folder.h"
#include "unit/updater_fixture.h"
#include "release_signing.h"

inline constexpr char kSettingsKeyPath[] = "Software\\Hobrin\\Durvane v1.0";

// The package's entries in the order the decoder reads them; an entry with
// the name "" is an empty slot (a size field alone).
struct PackageEntrySpec {
  std::string name;
  std::string content;
};

inline std::string BuildPackage(const std::vector<PackageEntrySpec>& entries) {
  std::string package;
  for (const PackageEntrySpec& entry : entries)
    package += entry.name.empty() ? package_test::SizeField(0) : package_test::Entry(entry.content);
  return package;
}

class InstallTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    posix::SetDriveRoot('C', root.Path());
    std::filesystem::create_directories(Host("Temp"));
    for (const char* folder : {"Durvane/help", "Durvane/samples", "Durvane/images"})
      std::filesystem::create_directories(Host(folder));
    posix::SetEnvOverride("TEMP", "C:\\Temp");
    LoadRegFixture("installed.reg");
    ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"InstallDir\"=\"C:\\\\Durvane\"\r\n");
  }

  std::string Host(const std::string& relative) { return root / relative; }
  void Put(const std::string& relative, const std::string& data) {
    PosixTempFolder::WriteHostFile(Host(relative), data);
  }
  std::string Read(const std::string& relative) { return PosixTempFolder::ReadHostFile(Host(relative)); }
  bool Exists(const std::string& relative) { return std::filesystem::exists(Host(relative)); }
  bool ReadOnly(const std::string& relative) {
    struct stat info {};
    return stat(Host(relative).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
  }
  void MakeReadOnly(const std::string& relative) { chmod(Host(relative).c_str(), 0444); }

  // Starts the updater on a legacy or later system and runs the installation
  // of the package, as the download hands it over; justBefore runs right
  // before the installation begins.
  void Install(bool legacy, const std::string& package, const std::function<void()>& justBefore = {}) {
    ApplyReg(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n") +
             "\"ProductName\"=\"" + (legacy ? "Microsoft Windows XP" : "Windows 10 Pro") + "\"\r\n");
    ASSERT_TRUE(Start());
    ASSERT_EQ(LegacyOs, legacy);
    AcceptSignedRelease(package, "1.10", 1000);
    PackageStream = new TMemoryStream;
    PackageStream->Write(package.data(), package.size());
    posix::ClearRecordedSleeps();
    posix::ClearOsEventLog();
    Form1->Button2->SetVisible(false);
    Form1->Button3->SetVisible(false);
    Form1->Show();
    ui().ClearEvents();
    if (justBefore) justBefore();
    Form1->exconv(Form1);
  }

  // The version check's part: the maker's statement for this package, signed
  // with the tests' key, which the test builds carry, accepted as a reply
  // that names it is accepted.
  void AcceptSignedRelease(const std::string& package, const std::string& version, uint32_t serial) {
    UpdateStatement statement;
    statement.product = kProductCode;
    statement.status = "0";
    // A package cut to nothing could never have been signed; it stands in for
    // one byte the signed package would have held.
    const std::string bytes = package.empty() ? std::string(1, '\0') : package;
    statement.legacy = ClaimForPackage(bytes, version, kLegacyPackagePath);
    statement.later = ClaimForPackage(bytes, version, kLaterPackagePath);
    statement.serial = serial;
    statement.expires = static_cast<uint32_t>(System().unixTimeSeconds()) + 86400;
    SignStatement(&statement, PosixTempFolder::ReadHostFile(std::string(QM_TEST_KEYS_DIR) + "/private.pem"));
    const std::string body = VersionReplyBody(statement);
    ASSERT_TRUE(AcceptStatement(body, ReadMarkedPieces(body)));
    LatestVersion = version;
  }

  // What an update writes in the registry: the two settings keys and the
  // uninstall entry, as text.
  std::string UpdateKeysText() {
    return registry().DumpKey(RegRoot::CurrentUser, kSettingsKeyPath) +
           registry().DumpKey(RegRoot::LocalMachine, kSettingsKeyPath) +
           registry().DumpKey(RegRoot::LocalMachine,
                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0");
  }

  uint32_t TotalPause() {
    const auto& sleeps = posix::RecordedSleeps();
    return std::accumulate(sleeps.begin(), sleeps.end(), 0u);
  }

  std::vector<std::string> TempFolderContents() {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Host("Temp"))) names.push_back(item.path().filename());
    return names;
  }

  PosixTempFolder root;
};

// A later-system package: help (a.htm, HELP.TXT, x.txt.htm), samples (s.dat),
// images (i.bmp), then the five executables.
inline std::vector<PackageEntrySpec> FullPackage(bool later) {
  std::vector<PackageEntrySpec> entries = {
      {"help.txt", "a.htm,HELP.TXT,x.txt.htm"},
      {"a.htm", "new help"},
      {"HELP.TXT", "upper-case list name is a plain file"},
      {"x.txt.htm", "*****"},
      {"samples.txt", "s.dat"},
      {"s.dat", "new sample"},
      {"images.txt", "i.bmp"},
      {"i.bmp", std::string(5000, 'I')},
      {"durvane.exe", "new main " + std::string(3000, 'M')},
  };
  if (later) {
    for (const char* name : {"durupdate.exe", "durupd_.exe", "irefr.exe", "durPre.exe"})
      entries.push_back({name, std::string("new ") + name});
  }
  return entries;
}

