#include "integration/update_fixture.h"

#include <filesystem>
#include <map>

#include "build_settings.h"
#include "config/update_key.h"
#include "config/waits.h"
#include "package/unit2.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "platform/posix/backend_reset.h"
#include "platform/posix/headless_ui.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/memory_registry.h"
#include "platform/posix/system_ops.h"
#include "platform/socket.h"
#include "platform/socket_ops.h"
#include "platform/ui_backend.h"
#include "shell/program.h"
#include "shell/run_state.h"
#include "shell/unit1.h"

namespace qmtest {

namespace {

// What the wrappers below record; the tables hold plain function pointers,
// so the record is one object of this file.
struct Record {
  SocketOps realSockets{};
  FileOps realFiles{};
  std::vector<ConnectAttempt> connects;
  std::vector<std::vector<std::string>> sends;
  std::map<SocketHandle*, int> connectionOf;
  std::vector<std::string> timeline;
  bool timelineOpen = true;  // closed once the installation begins
  std::optional<std::string> handedOver;
  std::function<void(const std::string&)> timelineHook;
  std::function<void(int, int)> receiveHook;
  std::function<void()> beforePress;
};

// The key as built, taken before any test changed it.
const UpdateKey& BuiltInKey() {
  static const UpdateKey key = CurrentUpdateKey();
  return key;
}

Record& TheRecord() {
  static Record record;
  return record;
}

void Note(const std::string& entry) {
  Record& r = TheRecord();
  if (!r.timelineOpen) return;
  r.timeline.push_back(entry);
  if (r.timelineHook) r.timelineHook(entry);
}

// --- sockets ---------------------------------------------------------------

SocketHandle* RecordedConnect(uint32_t address, uint16_t port, std::string* error) {
  Record& r = TheRecord();
  SocketHandle* handle = r.realSockets.connect(address, port, error);
  r.connects.push_back({r.realSockets.inetNtoa(address) + ":" + std::to_string(port), handle != nullptr});
  if (handle) {
    r.connectionOf[handle] = static_cast<int>(r.sends.size());
    r.sends.emplace_back();
  }
  return handle;
}

bool RecordedSend(SocketHandle* socket, const char* data, size_t size, std::string* error) {
  Record& r = TheRecord();
  auto found = r.connectionOf.find(socket);
  if (found != r.connectionOf.end()) r.sends[static_cast<size_t>(found->second)].emplace_back(data, size);
  return r.realSockets.send(socket, data, size, error);
}

int RecordedReceive(SocketHandle* socket, char* buffer, size_t size, std::string* error) {
  Record& r = TheRecord();
  int received = r.realSockets.receive(socket, buffer, size, error);
  Note("receive " + std::to_string(received));
  auto found = r.connectionOf.find(socket);
  if (r.receiveHook && found != r.connectionOf.end()) r.receiveHook(found->second, received);
  return received;
}

void RecordedClose(SocketHandle* socket) {
  Record& r = TheRecord();
  r.connectionOf.erase(socket);
  r.realSockets.close(socket);
}

// --- the installation's first step ----------------------------------------

// exconv asks for the current folder before anything else: the moment the
// download hands the package over.
std::string RecordedGetCurrentDir() {
  Record& r = TheRecord();
  if (!r.handedOver && PackageStream && Phase == 2) {
    r.handedOver = std::string(reinterpret_cast<const char*>(PackageStream->Memory()), PackageStream->Size());
    Note("exconv");
    r.timelineOpen = false;
  }
  return r.realFiles.getCurrentDir();
}

// --- windows -----------------------------------------------------------------

// Passes everything on to the headless window system and notes what the
// download's steps are about.
class RecordingUi : public UiBackend {
 public:
  posix::HeadlessUi& Inner() { return posix::TheHeadlessUi(); }

  void Initialize(const AnsiString& title) override { Inner().Initialize(title); }
  void SetTitle(const AnsiString& title) override { Inner().SetTitle(title); }
  void FormCreated(TForm& form) override { Inner().FormCreated(form); }
  void FormDestroyed(TForm& form) override { Inner().FormDestroyed(form); }
  void FormVisibilityChanged(TForm& form) override {
    Note(form.Name() + (form.Visible() ? " shown" : " hidden"));
    Inner().FormVisibilityChanged(form);
  }
  void FormEnabledChanged(TForm& form) override { Inner().FormEnabledChanged(form); }
  void FormBoundsChanged(TForm& form) override { Inner().FormBoundsChanged(form); }
  void FormRepaint(TForm& form) override { Inner().FormRepaint(form); }
  void ControlChanged(TControl& control) override {
    if (control.Kind() == ControlKind::ProgressBar) {
      Note("bar " + std::to_string(static_cast<TProgressBar&>(control).Position()));
    }
    Inner().ControlChanged(control);
  }
  void ControlRepaint(TControl& control) override { Inner().ControlRepaint(control); }
  void RunMessageLoop() override { Inner().RunMessageLoop(); }
  void ProcessMessages() override {
    Note("messages");
    Inner().ProcessMessages();
  }
  void PostQuit(int exitCode) override { Inner().PostQuit(exitCode); }
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
    Note("box " + caption);
    return Inner().MessageBox(text, caption, flags);
  }
  void ErrorBox(const AnsiString& text, const AnsiString& caption) override {
    Note("error box " + text);
    Inner().ErrorBox(text, caption);
  }
  void FatalBox(const AnsiString& text, const AnsiString& caption) override { Inner().FatalBox(text, caption); }
};

RecordingUi& TheRecordingUi() {
  static RecordingUi ui;
  return ui;
}

}  // namespace

std::string InstalledVersionLines(const std::string& version) {
  return "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"Version\"=\"" + version + "\"\r\n";
}

void UpdateTest::SetUp() {
  posix::ResetPosixBackend();
  CurrentUpdateKey() = BuiltInKey();
  SetUi(&TheRecordingUi());
  CurrentWaits().socketMs = kTestWaitMs;
  CurrentWaits().lowSpeedWindowMs = kTestLowSpeedWindowMs;

  Record& r = TheRecord();
  r = Record{};
  r.realSockets = Sockets();
  Sockets().connect = RecordedConnect;
  Sockets().send = RecordedSend;
  Sockets().receive = RecordedReceive;
  Sockets().close = RecordedClose;
  r.realFiles = Files();
  Files().getCurrentDir = RecordedGetCurrentDir;

  // C:\ is a folder of this test; TEMP is C:\Temp.
  std::filesystem::create_directories(drive_.Path() / "Temp");
  // An installation as the installer leaves it: the folder and its group folders.
  for (const char* folder : {"Durvane/help", "Durvane/samples", "Durvane/images"})
    std::filesystem::create_directories(drive_.Path() / folder);
  posix::SetDriveRoot('C', drive_.Path().string());
  posix::SetEnvOverride("TEMP", "C:\\Temp");
}

void UpdateTest::TearDown() {
  if (started_) EndUpdater();
  started_ = false;
  posix::ResetPosixBackend();
  CurrentWaits().socketMs = kShippedSocketWaitMs;
  CurrentWaits().lowSpeedWindowMs = kShippedLowSpeedWindowMs;
  CurrentUpdateKey() = BuiltInKey();
  TheRecord() = Record{};
}

void UpdateTest::AcceptUnsignedReplies() { CurrentUpdateKey().required = false; }

void UpdateTest::StartAgain() {
  TearDown();
  SetUp();
}

void UpdateTest::LoadFixture(const std::string& fileName) {
  std::string error;
  ASSERT_TRUE(posix::TheMemoryRegistry().LoadRegFile(std::string(QM_INTEGRATION_DIR) + "/fixtures/" + fileName,
                                                     &error))
      << error;
}

void UpdateTest::ApplyReg(const std::string& lines) {
  std::string error;
  ASSERT_TRUE(posix::TheMemoryRegistry().LoadRegText("REGEDIT4\r\n\r\n" + lines, &error)) << error;
}

RunOutcome UpdateTest::RunUpdate(int presses) {
  int exitCode = 0;
  RunOutcome outcome;
  started_ = StartUpdater(&exitCode);
  EXPECT_TRUE(started_) << "the updater ended at entry with exit code " << exitCode;
  if (!started_) return outcome;
  EXPECT_TRUE(posix::TheHeadlessUi().Boxes().empty()) << "start-up showed a box";

  if (presses > 0) {
    posix::TheHeadlessUi().QueueUserAction([] {
      TheRecord().timeline.clear();  // what start-up showed is not the command's
      if (TheRecord().beforePress) TheRecord().beforePress();
      Form1->Button3->Click();
    });
  }
  for (int press = 1; press < presses; ++press) {
    posix::TheHeadlessUi().QueueUserAction([] { Form1->Button3->Click(); });
  }
  RunUpdater();

  outcome.phase = Phase;
  outcome.latestVersion = LatestVersion;
  outcome.downloadOk = DownloadOk;
  outcome.bytesReceived = BytesReceived;
  outcome.form1Visible = Form1->Visible();
  outcome.form2Visible = Form2->Visible();
  outcome.barPosition = Form2->ProgressBar1->Position();
  outcome.button1Visible = Form1->Button1->Visible();
  outcome.button2Visible = Form1->Button2->Visible();
  outcome.button3Visible = Form1->Button3->Visible();
  outcome.socketActive = ClientSocket && ClientSocket->Active();
  outcome.socketStreamLeft = SocketStream != nullptr;
  for (const std::string& event : posix::TheHeadlessUi().Events()) {
    if (event.rfind("post quit", 0) == 0) outcome.quitPosted = true;
  }
  return outcome;
}

std::vector<std::string> UpdateTest::Boxes() const {
  std::vector<std::string> shown;
  for (const posix::ShownBox& box : posix::TheHeadlessUi().Boxes()) shown.push_back(box.caption + "|" + box.text);
  return shown;
}

const std::vector<ConnectAttempt>& UpdateTest::Connects() const { return TheRecord().connects; }
const std::vector<std::vector<std::string>>& UpdateTest::Sends() const { return TheRecord().sends; }
const std::vector<std::string>& UpdateTest::Timeline() const { return TheRecord().timeline; }
const std::optional<std::string>& UpdateTest::HandedOver() const { return TheRecord().handedOver; }

void UpdateTest::BeforePress(std::function<void()> hook) { TheRecord().beforePress = std::move(hook); }
void UpdateTest::OnTimeline(std::function<void(const std::string&)> hook) { TheRecord().timelineHook = std::move(hook); }
void UpdateTest::OnReceive(std::function<void(int, int)> hook) { TheRecord().receiveHook = std::move(hook); }

}  // namespace qmtest
