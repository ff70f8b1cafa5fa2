// Start-up scenarios: the registry as a user's machine may hold it, and what
// the updater makes of it: run state, socket target, registry afterwards and
// the boxes shown.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "fake_windows/system_ops.h"
#include "frontends/windows/unit1.h"
#include "frontends/windows/unit2.h"
#include "frontends/windows/window_program.h"
#include "platform/app.h"
#include "platform/registry_ops.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "support/machine_reset.h"
#include "support/machine_test.h"
#include "support/recorded_calls.h"
#include "texts.h"

// The program's start is the windows' own: these tests start the program with
// its windows over the headless window system.
using UpdaterTest = qmtest::MachineTest;

namespace {

constexpr char kInternet[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n";
constexpr char kSettings[] = "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n";

std::string TypeError(const char* name) { return FormatMessage1(kRegBadType, name); }
std::string IntError(const char* text) { return FormatMessage1(kNotAnInteger, text); }

// --- proxy settings ---------------------------------------------------------

struct ProxyCase {
  const char* label;
  const char* reg;      // lines under the Internet Settings key
  const char* address;  // expected socket target; "*" when it is the resolver's to say
  const char* host;
  int port;
};

class ProxyStartup : public UpdaterTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyStartup, AimsTheSocket) {
  const ProxyCase& c = GetParam();
  LoadRegFixture("installed.reg");
  ApplyReg(std::string(kInternet) + c.reg);
  ASSERT_TRUE(Start());

  ASSERT_TRUE(ui().Boxes().empty()) << BoxesShown()[0];
  ASSERT_NE(Ctx().connection.ClientSocket.get(), nullptr);
  if (std::string(c.address) != "*") {
    EXPECT_EQ(Ctx().connection.ClientSocket->Address, c.address);
  }
  EXPECT_EQ(Ctx().connection.ClientSocket->Host, c.host);
  EXPECT_EQ(Ctx().connection.ClientSocket->Port, c.port);
  EXPECT_EQ(Ctx().connection.ClientSocket->ClientType, TClientType::Blocking);
  EXPECT_FALSE(Ctx().connection.ClientSocket->Active());
  EXPECT_EQ(Ctx().groups.HelpFiles.Names(), std::vector<AnsiString>{"help.txt"});
  EXPECT_EQ(Ctx().groups.SampleFiles.Names(), std::vector<AnsiString>{"samples.txt"});
  EXPECT_EQ(Ctx().groups.ImageFiles.Names(), std::vector<AnsiString>{"images.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ProxyStartup,
    ::testing::Values(
        ProxyCase{"DwordOn", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n",
                  "127.0.0.1", "", 8080},
        ProxyCase{"HostName", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"localhost:3128\"\r\n",
                  "127.0.0.1", "", 3128},
        ProxyCase{"SchemePrefix",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"http://127.0.0.1:8888\"\r\n",
                  "127.0.0.1", "", 8888},
        ProxyCase{"DwordOff", "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n",
                  "", kUpdateServerHost, 80},
        ProxyCase{"BinaryOn", "\"ProxyEnable\"=hex:01,00,00,00\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n",
                  "127.0.0.1", "", 8080},
        ProxyCase{"BinaryOff", "\"ProxyEnable\"=hex:00,00,00,00\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n",
                  "", kUpdateServerHost, 80},
        ProxyCase{"OnlyFirstByteCounts",
                  "\"ProxyEnable\"=hex:00,01,00,00\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n", "",
                  kUpdateServerHost, 80},
        ProxyCase{"ShortBinaryOn", "\"ProxyEnable\"=hex:01\r\n\"ProxyServer\"=\"127.0.0.1:81\"\r\n",
                  "127.0.0.1", "", 81},
        ProxyCase{"Missing", "\"ProxyEnable\"=-\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n", "",
                  kUpdateServerHost, 80},
        ProxyCase{"BlanksAround",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\" 127.0.0.1:8080 \"\r\n", "127.0.0.1",
                  "", 8080},
        // A proxy named without a port listens on port 80, as Windows takes it.
        ProxyCase{"HostOnly", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"localhost\"\r\n",
                  "127.0.0.1", "", 80},
        ProxyCase{"DigitsOnlyAreAHost", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"8080\"\r\n", "*",
                  "", 80},
        // One proxy per protocol: the one for HTTP, wherever it stands.
        ProxyCase{"PerProtocol",
                  "\"ProxyEnable\"=dword:00000001\r\n"
                  "\"ProxyServer\"=\"http=127.0.0.1:8080;https=127.0.0.2:8443;ftp=x:21\"\r\n",
                  "127.0.0.1", "", 8080},
        ProxyCase{"PerProtocolHttpLast",
                  "\"ProxyEnable\"=dword:00000001\r\n"
                  "\"ProxyServer\"=\"https=127.0.0.2:8443;http=localhost:3128\"\r\n",
                  "127.0.0.1", "", 3128},
        ProxyCase{"PerProtocolWithoutHttpGoesDirect",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"https=127.0.0.1:8443;ftp=x:21\"\r\n", "",
                  kUpdateServerHost, 80},
        ProxyCase{"PerProtocolUnusableHttpGoesDirect",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"http=127.0.0.1:80x;https=x:1\"\r\n", "",
                  kUpdateServerHost, 80},
        ProxyCase{"EnabledWithoutServerGoesDirect", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=-\r\n", "",
                  kUpdateServerHost, 80},
        // The bypass list: the update server (127.0.0.1 in this build) named
        // by a pattern goes directly, even past a plain port that is no number.
        ProxyCase{"BypassedByAddressPattern",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n"
                  "\"ProxyOverride\"=\"*.intranet;127.0.0.*\"\r\n",
                  "", kUpdateServerHost, 80},
        ProxyCase{"BypassedBeforeThePortIsRead",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:80x\"\r\n"
                  "\"ProxyOverride\"=\"127.0.0.1\"\r\n",
                  "", kUpdateServerHost, 80},
        ProxyCase{"BypassListMisses",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n"
                  "\"ProxyOverride\"=\"*.intranet;<local>;10.*\"\r\n",
                  "127.0.0.1", "", 8080},
        ProxyCase{"BypassListNotTextIsNoList",
                  "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n"
                  "\"ProxyOverride\"=dword:00000001\r\n",
                  "127.0.0.1", "", 8080},
        ProxyCase{"BypassListIgnoredWhenOff",
                  "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"127.0.0.1:8080\"\r\n"
                  "\"ProxyOverride\"=\"*.intranet\"\r\n",
                  "", kUpdateServerHost, 80}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.label); });

// The error cases need their messages, which are built at run time.
TEST_F(UpdaterTest, ProxyErrorsShowTheErrorBoxAndTheWindowStillOpens) {
  struct Case {
    std::string reg;
    std::string message;
    bool socketMade;
  };
  const Case cases[] = {
      {"\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:\"\r\n", IntError(""), true},
      {"\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:80x\"\r\n", IntError("80x"), true},
      {"\"ProxyEnable\"=\"1\"\r\n", TypeError("ProxyEnable"), false},
      {"\"ProxyEnable\"=hex:01,00,00,00,00\r\n", TypeError("ProxyEnable"), false},
      {"\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=dword:00000001\r\n", TypeError("ProxyServer"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    EndUpdater();
    fake_windows::TheHeadlessUi().Reset();
    registry().Reset();
    LoadRegFixture("installed.reg");
    ApplyReg(std::string(kInternet) + c.reg);
    ASSERT_TRUE(Start());
    ASSERT_EQ(ui().Boxes().size(), 1u);
    EXPECT_EQ(ui().Boxes()[0].kind, fake_windows::ShownBox::Kind::Error);
    EXPECT_EQ(ui().Boxes()[0].text, c.message);
    EXPECT_EQ(Ctx().connection.ClientSocket != nullptr, c.socketMade);
    EXPECT_EQ(Ctx().groups.HelpFiles.Count(), 1);
    // The main window still opens when the loop runs, and the key was closed.
    EXPECT_EQ(registry().OpenHandleCount(), 0);
    EXPECT_EQ(Application->MainForm(), static_cast<TForm*>(Form1));
    EXPECT_FALSE(ui().QuitPending());
  }
}

// --- installation values ----------------------------------------------------

struct InstallCase {
  const char* label;
  const char* reg;  // lines under the settings key
  const char* queryString;
  const char* installedVersion;
  bool versionOnRecord;
  const char* storedVersion;  // "Version" afterwards
};

class InstallationStartup : public UpdaterTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallationStartup, ReadsIdentifierAndVersion) {
  const InstallCase& c = GetParam();
  LoadRegFixture("installed.reg");
  ApplyReg(std::string(kSettings) + c.reg);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(Ctx().startup.QueryString, c.queryString);
  EXPECT_EQ(Ctx().startup.InstalledVersion, c.installedVersion);
  EXPECT_EQ(Ctx().startup.VersionOnRecord, c.versionOnRecord);
  EXPECT_EQ(Ctx().release.LatestVersion, "default");
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version"), c.storedVersion);
  EXPECT_EQ(Ctx().startup.InstallDir, "C:\\Program Files\\Durvane");
  EXPECT_FALSE(Ctx().release.UpdateDue);
}

INSTANTIATE_TEST_SUITE_P(
    Values, InstallationStartup,
    ::testing::Values(
        InstallCase{"VersionPresent", "", "?SID=HB-0042&Ver=1.00", "1.00", 1, "1.00"},
        InstallCase{"VersionDefault", "\"Version\"=\"default\"\r\n", "?SID=HB-0042&Ver=default", "default",
                    0, "default"},
        InstallCase{"VersionMissingIsWritten", "\"Version\"=-\r\n", "?SID=HB-0042", "", 0, "default"},
        InstallCase{"VersionEmpty", "\"Version\"=\"\"\r\n", "?SID=HB-0042&Ver=", "", 1, ""},
        InstallCase{"IdMissing", "\"ID\"=-\r\n", "?SID=&Ver=1.00", "1.00", 1, "1.00"},
        InstallCase{"NotEscaped", "\"ID\"=\"a b&c\"\r\n\"Version\"=\"2.0 beta\"\r\n",
                    "?SID=a b&c&Ver=2.0 beta", "2.0 beta", 1, "2.0 beta"}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.label); });

// --- system classification --------------------------------------------------

struct SystemCase {
  const char* label;
  const char* reg;
  bool legacy;
  bool wow64;
};

class SystemStartup : public UpdaterTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SystemStartup, ClassifiesTheSystem) {
  const SystemCase& c = GetParam();
  LoadRegFixture("installed.reg");
  ApplyReg("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n" +
           std::string(c.reg));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(Ctx().startup.LegacyOs, c.legacy);
  EXPECT_EQ(Ctx().startup.Wow64Node, c.wow64);
  EXPECT_EQ(Ctx().startup.DownloadPath, c.legacy ? "download/c007/DW1006.DL" : "download/c007/DW1007B.DL");
}

INSTANTIATE_TEST_SUITE_P(
    Systems, SystemStartup,
    ::testing::Values(
        SystemCase{"Win9xKey",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Microsoft Windows 98\"\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Windows 10 Pro\"\r\n",
                   true, false},
        SystemCase{"Win9xKeyEvenEmptyName",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"\"\r\n",
                   true, false},
        SystemCase{"Windows2000",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Microsoft Windows 2000\"\r\n",
                   true, false},
        SystemCase{"WindowsXP",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Microsoft Windows XP\"\r\n",
                   true, false},
        SystemCase{"LongerName",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Microsoft Windows XP Professional\"\r\n",
                   false, false},
        SystemCase{"OtherCase",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"microsoft windows xp\"\r\n",
                   false, false},
        SystemCase{"Windows10",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Windows 10 Pro\"\r\n",
                   false, false},
        SystemCase{"EmptyName",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"\"\r\n",
                   false, false},
        SystemCase{"Wow64Marker",
                   "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Hobrin]\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
                   "\"ProductName\"=\"Windows 7\"\r\n",
                   false, true},
        SystemCase{"Wow64MarkerCase",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\wow6432node\\HOBRIN\\Durvane v1.0]\r\n", false, true}),
    [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.label); });

TEST_F(UpdaterTest, UnreadableWindowsNtKeyMeansLaterSystem) {
  LoadRegFixture("installed.reg");
  registry().DenyOpen(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Ctx().startup.LegacyOs);
}

TEST_F(UpdaterTest, WindowsNtProductNameOfWrongTypeStopsAtClassification) {
  LoadRegFixture("installed.reg");
  ApplyReg(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
      "\"ProductName\"=dword:00000005\r\n");
  ASSERT_TRUE(Start());
  ASSERT_EQ(BoxesShown(), std::vector<std::string>{std::string(kAppTitle) + "|" + TypeError("ProductName")});
  EXPECT_EQ(Ctx().connection.ClientSocket.get(), nullptr);
  EXPECT_EQ(Ctx().groups.HelpFiles.Count(), 1);
}

// --- the window at start-up -------------------------------------------------

TEST_F(UpdaterTest, MainWindowIsReadyAfterStartUp) {
  LoadRegFixture("installed.reg");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Form1->Caption, "Hobrin Quillmoor");
  EXPECT_EQ(Form1->Height(), fake_windows::kCaptionHeight + 170);
  EXPECT_EQ(Form1->ClientWidth, 302);
  EXPECT_EQ(Form1->ClientHeight, 163);
  EXPECT_EQ(Form1->Label1->Caption(), "");
  EXPECT_TRUE(Form1->Button3->Visible());
  EXPECT_TRUE(Form1->Button2->Visible());
  EXPECT_FALSE(Form1->Button1->Visible());
  EXPECT_EQ(Form1->FirstFocusableButton(), Form1->Button3);
  EXPECT_FALSE(Form1->Visible());  // shown by the message loop
  EXPECT_FALSE(Form2->Visible());
  EXPECT_EQ(Application->Title(), kAppTitle);
  EXPECT_EQ(Ctx().startup.TempDir, std::getenv("TEMP") ? std::getenv("TEMP") : "");
  EXPECT_FALSE(Ctx().release.UpdateDue);
  EXPECT_FALSE(Ctx().UpdateDone);
  EXPECT_EQ(Ctx().connection.BytesReceived, 0);

  ui().QueueUserAction([] { Form1->Button2->Click(); });
  RunUpdater();
  EXPECT_TRUE(qmtest::ExecutedCommands().empty());  // Close starts nothing
  EXPECT_EQ(ui().Events().back(), "quit taken");
}

TEST_F(UpdaterTest, TempComesFromTheEnvironmentUnchanged) {
  LoadRegFixture("installed.reg");
  fake_windows::SetEnvOverride("TEMP", "C:\\Temp\\");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Ctx().startup.TempDir, "C:\\Temp\\");
  EndUpdater();
  fake_windows::SetEnvUnset("TEMP");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Ctx().startup.TempDir, "");
}

// --- not installed, missing rights, fatal entry -------------------------------

TEST_F(UpdaterTest, NotInstalledWarnsAndEndsAtTheFirstTurnOfTheLoop) {
  for (const char* reg : {"\"InstallDir\"=-\r\n", "\"InstallDir\"=\"\"\r\n"}) {
    SCOPED_TRACE(reg);
    EndUpdater();
    qmtest::ResetMachine();
    LoadRegFixture("installed.reg");
    ApplyReg(std::string(kSettings) + reg);
    bool anyWindowVisible = true;
    ui().SetBoxHandler([&](const fake_windows::ShownBox&) {
      anyWindowVisible = Form1->Visible();
      return IDOK;
    });
    ASSERT_TRUE(Start());
    EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kNotInstalled});
    EXPECT_FALSE(anyWindowVisible);
    EXPECT_TRUE(ui().QuitPending());
    ui().QueueUserAction([] { ADD_FAILURE() << "the loop went on after the quit request"; });
    RunUpdater();
    EXPECT_EQ(Ctx().groups.HelpFiles.Count(), 1);
  }
}

TEST_F(UpdaterTest, MissingSettingsKeyIsCreatedThenNotInstalled) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(StoredText(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0", "Version"), "default");
  EXPECT_TRUE(registry().KeyExists(RegRoot::CurrentUser,
                                   "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"));
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kNotInstalled});
}

TEST_F(UpdaterTest, SettingsKeyWithoutRightsEndsStartUpAtTheVersionWrite) {
  LoadRegFixture("installed.reg");
  registry().DenyOpen(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0");
  ASSERT_TRUE(Start());
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kAppTitle) + "|" +
                                                   FormatMessage1(kRegWriteFailed, "Version")});
  EXPECT_EQ(Ctx().connection.ClientSocket.get(), nullptr);
  EXPECT_EQ(Ctx().groups.HelpFiles.Count(), 1);  // seeded all the same

  // Update then finds no socket: the network error, and the program ends.
  ui().ClearEvents();
  Form1->Button3->Click();
  ASSERT_EQ(ui().Boxes().size(), 2u);
  EXPECT_EQ(ui().Boxes()[1].caption, kCaptionNotice);
  EXPECT_EQ(ui().Boxes()[1].text, kNetworkError);
  EXPECT_TRUE(ui().QuitPending());
  EXPECT_FALSE(Form1->Visible());
}

TEST_F(UpdaterTest, ReadOnlyEntryFindsTheInstallationFolder) {
  // The entry opens for reading only: a key denied for writing still reads.
  LoadRegFixture("installed.reg");
  registry().DenyWrite(RegRoot::LocalMachine, "Software\\Hobrin\\Durvane v1.0");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Ctx().startup.InstallDir, "C:\\Program Files\\Durvane");
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(UpdaterTest, NonTextInstallDirEndsAtEntryWithExitCodeOne) {
  LoadRegFixture("installed.reg");
  ApplyReg(std::string(kSettings) + "\"InstallDir\"=dword:00000001\r\n");
  EXPECT_FALSE(Start());
  EXPECT_EQ(exitCode, 1);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_EQ(ui().Boxes()[0].kind, fake_windows::ShownBox::Kind::Fatal);
  EXPECT_EQ(ui().Boxes()[0].caption, kFatalCaption);
  const AnsiString& text = ui().Boxes()[0].text;
  EXPECT_NE(text.find("ERegistryException"), std::string::npos);
  EXPECT_NE(text.find(TypeError("InstallDir")), std::string::npos);
  EXPECT_EQ(Form1, nullptr);  // no window was made
}

// The fatal box names the program file as the system has it, whatever the
// file was renamed to: the part after the last real separator.
struct ModuleNameCase {
  const char* label;
  const char* path;  // what the system reports (CP932)
  const char* name;  // what the box names
};

class FatalBoxModuleName : public UpdaterTest, public ::testing::WithParamInterface<ModuleNameCase> {};

const char* g_modulePathText = "";

TEST_P(FatalBoxModuleName, NamesTheRealProgramFile) {
  const ModuleNameCase& c = GetParam();
  g_modulePathText = c.path;
  System().moduleFileName = [] { return std::string(g_modulePathText); };
  LoadRegFixture("installed.reg");
  ApplyReg(std::string(kSettings) + "\"InstallDir\"=dword:00000001\r\n");
  EXPECT_FALSE(Start());
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_NE(ui().Boxes()[0].text.find(std::string(" in module ") + c.name + " at "), std::string::npos)
      << ui().Boxes()[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FatalBoxModuleName,
    ::testing::Values(
        ModuleNameCase{"Renamed", "C:\\Program Files\\Durvane\\update11.exe", "update11.exe"},
        // 表 is 95 5C: its trail byte is no separator, in the folder or the name.
        ModuleNameCase{"TrailByte5C", "C:\\\x95\x5C\\\x95\x5C\x8E\xA6.exe", "\x95\x5C\x8E\xA6.exe"},
        ModuleNameCase{"HostPath", "/opt/tests/qm_unit_tests", "qm_unit_tests"},
        ModuleNameCase{"NoFolder", "quillmoor.exe", "quillmoor.exe"},
        ModuleNameCase{"Unknown", "", ""}),
    [](const ::testing::TestParamInfo<ModuleNameCase>& info) { return std::string(info.param.label); });

TEST_F(UpdaterTest, MarkerKeyIsOpenedOnlyToQueryAndEnumerate) {
  // Telling whether the key exists needs no more rights than these, so a
  // marker key that grants only them still counts.
  static std::vector<std::pair<std::string, RegAccess>> opens;
  static RegKey* (*realOpen)(RegRoot, const std::string&, RegAccess, bool) = nullptr;
  opens.clear();
  realOpen = Registry().open;
  Registry().open = [](RegRoot root, const std::string& path, RegAccess access, bool create) {
    opens.emplace_back(path, access);
    return realOpen(root, path, access, create);
  };
  LoadRegFixture("installed.reg");
  ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Hobrin]\r\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Ctx().startup.Wow64Node);
  std::vector<RegAccess> markerOpens;
  for (const auto& [path, access] : opens)
    if (path == "Software\\WOW6432Node\\Hobrin") markerOpens.push_back(access);
  EXPECT_EQ(markerOpens, std::vector<RegAccess>{RegAccess::Probe});
}

TEST_F(UpdaterTest, EmptyNonTextInstallDirIsJustNotInstalled) {
  LoadRegFixture("installed.reg");
  ApplyReg(std::string(kSettings) + "\"InstallDir\"=hex:\r\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kCaptionWarning) + "|" + kNotInstalled});
}

TEST_F(UpdaterTest, OtherSettingOfWrongTypeStopsStartUpButOpensTheWindow) {
  LoadRegFixture("installed.reg");
  ApplyReg(std::string(kSettings) + "\"ID\"=dword:00000007\r\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(BoxesShown(), std::vector<std::string>{std::string(kAppTitle) + "|" + TypeError("ID")});
  EXPECT_EQ(registry().OpenHandleCount(), 0);
  EXPECT_FALSE(ui().QuitPending());
}

// --- Launch, Close and the hand-off ------------------------------------------

// The product's file is named itself and quoted in the command line: a blank
// in its folder never lets Windows take a shorter path for the program.
TEST_F(UpdaterTest, LaunchStartsTheProductByItsFileAndEnds) {
  LoadRegFixture("installed.reg");
  ASSERT_TRUE(Start());
  Form1->Button1->Click();
  ASSERT_EQ(qmtest::ExecutedCommands().size(), 1u);
  EXPECT_EQ(qmtest::ExecutedCommands()[0].program, "C:\\Program Files\\Durvane\\durvane.exe");
  EXPECT_EQ(qmtest::ExecutedCommands()[0].commandLine, "\"C:\\Program Files\\Durvane\\durvane.exe\"");
  EXPECT_EQ(qmtest::ExecutedCommands()[0].show, 1);
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(ui().QuitPending());
}

TEST_F(UpdaterTest, CloseAfterUpdateHandsOverOnlyOnLaterSystems) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "later");
    EndUpdater();
    qmtest::ResetMachine();
    LoadRegFixture("installed.reg");
    ASSERT_TRUE(Start());
    Ctx().UpdateDone = true;
    Ctx().startup.LegacyOs = legacy;
    Form1->Button2->Click();
    if (legacy) {
      EXPECT_TRUE(qmtest::ExecutedCommands().empty());
    } else {
      ASSERT_EQ(qmtest::ExecutedCommands().size(), 1u);
      EXPECT_EQ(qmtest::ExecutedCommands()[0].program, "C:\\Program Files\\Durvane\\durupdate.exe");
      EXPECT_EQ(qmtest::ExecutedCommands()[0].commandLine,
                "\"C:\\Program Files\\Durvane\\durupdate.exe\" tekhulbz");
    }
    EXPECT_TRUE(ui().QuitPending());
  }
}

}  // namespace
