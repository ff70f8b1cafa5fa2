// The unattended mode as a scheduled task runs it, for the tests that run
// quillmoor.exe with its switches through the program's entry: drive C: with
// the product installed, the log on a drive D: of its own, the running
// product's hold on its file, the log read back line by line, and the
// servers of a release.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fake_windows/headless_ui.h"
#include "fake_windows/host_paths.h"
#include "fake_windows/memory_registry.h"
#include "frontends/program.h"
#include "integration/fault_server.h"
#include "integration/http_replies.h"
#include "integration/peer_processes.h"
#include "platform/registry_ops.h"
#include "platform/system.h"
#include "support/delete_refusals.h"
#include "support/host_files.h"
#include "support/machine_snapshot.h"
#include "support/machine_test.h"
#include "support/packages.h"
#include "support/signed_releases.h"
#include "texts.h"
#include "version.h"

namespace qmtest {

constexpr char kSettings[] = "Software\\Hobrin\\Durvane v1.0";
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0";
// The log lives on a drive of its own, so that comparing the installation's
// drive before and after sees the update alone.
constexpr char kLogSwitch[] = "/log:D:\\quillmoor.log";

inline std::string UpToDate(const std::string& version) { return std::string(kUpToDatePrefix) + version + kUpToDateSuffix; }

// The command line the program is started with, for the table's entry.
inline std::string& GivenCommandLine() {
  static std::string line;
  return line;
}

// The file the running product holds: deleting it fails this many more
// times (-1: always).
inline int& RefusalsLeft() {
  static int left = 0;
  return left;
}

inline bool HeldByTheRunningProduct(const std::string& path) {
  if (path != "C:\\Durvane\\durvane.exe" || RefusalsLeft() == 0) return false;
  if (RefusalsLeft() > 0) --RefusalsLeft();
  return true;
}

// A line of the program's text as the log writes it.
inline std::string OnLogLine(const std::string& text) {
  std::string line;
  for (char c : text) line += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

// What the table expects of the installation's drive after the run.
enum class Installation { kUnchanged, kUpdated, kNotChecked };

// The program as a scheduled task starts it, on the tests' one machine:
// drive C: with the product installed, the log on a drive D: of its own.
class UnattendedRun : public qmtest::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    RefusalsLeft() = 0;
    qmtest::SetDeleteRefusal(HeldByTheRunningProduct);
    Put("Durvane/durvane.exe", "old program");
    Put("Durvane/help/index.htm", "old help");
    fake_windows::SetDriveRoot('D', logs_.Path().string());
    LoadRegFixture("installed_later.reg");
  }

  // quillmoor.exe started with these switches; its exit code.
  int Run(const std::string& switches) {
    GivenCommandLine() = "\"C:\\Program Files\\Quillmoor\\quillmoor.exe\" " + switches;
    System().commandLine = [] { return GivenCommandLine(); };
    const int code = QuillmoorMain();
    EXPECT_TRUE(fake_windows::TheHeadlessUi().Events().empty())
        << "the window system was asked for something: " << fake_windows::TheHeadlessUi().Events().front();
    return code;
  }

  // The log's lines as "event|text", each checked for its form; the
  // download's lines left out unless asked for.
  std::vector<std::string> Log(const std::filesystem::path& file, bool withDownload = false) {
    const std::string text = ReadHostFile(file);
    EXPECT_TRUE(text.ends_with("\r\n")) << "every line ends with CR LF";
    static const std::regex line("(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\t([a-z-]+)\t([^\t\r\n]*)");
    std::vector<std::string> events;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
      std::smatch parts;
      const std::string one = text.substr(from, end - from);
      if (!std::regex_match(one, parts, line)) {
        ADD_FAILURE() << "a line of another form: " << one;
        continue;
      }
      if (withDownload || parts[2] != "download") events.push_back(parts[2].str() + "|" + parts[3].str());
    }
    return events;
  }
  std::vector<std::string> Log(bool withDownload = false) { return Log(logs_.Path() / "quillmoor.log", withDownload); }

  static std::string Start(const std::string& switches) {
    return "start|Quillmoor " QM_VERSION_TEXT " " + switches;
  }

  // The installation's drive and the keys an update writes. Start-up creates
  // the system's keys it opens, as every start does; they are no update's.
  qmtest::Machine Observed() {
    qmtest::Machine machine = Snapshot(drive_.Path());
    fake_windows::MemoryRegistry& registry = fake_windows::TheMemoryRegistry();
    machine.registry = registry.DumpKey(RegRoot::LocalMachine, kSettings) +
                       registry.DumpKey(RegRoot::CurrentUser, kSettings) +
                       registry.DumpKey(RegRoot::LocalMachine, kUninstallKey);
    return machine;
  }

  std::string Installed(const std::string& relative) { return ReadHostFile(drive_.Path() / "Durvane" / relative); }
  std::string RegistryText(const char* name) {
    RegValue value;
    if (!fake_windows::TheMemoryRegistry().GetValue(RegRoot::LocalMachine, kSettings, name, &value)) return "<missing>";
    return value.data.substr(0, value.data.find('\0'));
  }

  TempFolder logs_{"drive-d"};
};


struct Peers {
  std::unique_ptr<FaultServer> fault;
  std::unique_ptr<NginxServer> nginx;
};

// The maker's release: 1.10 for legacy systems, 2.10 for later ones, each
// with a small package of its own.
inline TestRelease Release() {
  TestRelease release;
  release.legacyPackage = LegacyPackage().bytes();
  release.laterPackage = LaterPackage().bytes();
  return release;
}

inline Reply Serve(const std::string& package) { return Reply().Write(PackageHead(static_cast<int64_t>(package.size())) + package); }

// nginx with the maker's configuration serving the release.
inline void ServeWithNginx(Peers& peers, const TestRelease& release) {
  peers.nginx = std::make_unique<NginxServer>(80, release.Body());
  peers.nginx->PutPackage("DW1006.DL", release.legacyPackage);
  peers.nginx->PutPackage("DW1007B.DL", release.laterPackage);
  peers.nginx->Start();
}

inline void ServeReplies(Peers& peers, std::vector<Reply> replies) {
  peers.fault = std::make_unique<FaultServer>(80);
  peers.fault->SetReplies(std::move(replies));
}

// The status line through an installation, as the windows show it.
inline const std::vector<std::string> kInstallingStatus = {std::string("status|") + kPleaseWait,
                                               std::string("status|") + kPreparing,
                                               std::string("status|") + kUpdating};

inline std::vector<std::string> Lines(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}


}  // namespace qmtest
