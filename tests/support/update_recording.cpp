#include "support/update_recording.h"

#include <map>

#include "platform/files.h"
#include "platform/memory_stream.h"
#include "platform/socket_ops.h"

namespace qmtest {
namespace {

// The tables hold plain function pointers: what their entries record is one
// object of this file.
struct Recorded {
  SocketOps sockets{};  // the entries below the recording ones
  FileOps files{};
  UpdateContext* watched = nullptr;
  std::vector<ConnectAttempt> connects;
  std::vector<std::vector<std::string>> sends;
  std::map<SocketHandle*, int> connectionOf;
  std::vector<std::string> timeline;
  bool timelineOpen = true;  // closed once the installation begins
  std::optional<std::string> handedOver;
  std::function<void(const std::string&)> timelineHook;
  std::function<void(int, int)> receiveHook;
};

Recorded& TheRecord() {
  static Recorded record;
  return record;
}

void Note(const std::string& entry) {
  Recorded& r = TheRecord();
  if (!r.timelineOpen) return;
  r.timeline.push_back(entry);
  if (r.timelineHook) r.timelineHook(entry);
}

SocketHandle* RecordedConnect(uint32_t address, uint16_t port, std::string* error) {
  Recorded& r = TheRecord();
  SocketHandle* handle = r.sockets.connect(address, port, error);
  r.connects.push_back({r.sockets.inetNtoa(address) + ":" + std::to_string(port), handle != nullptr});
  if (handle) {
    r.connectionOf[handle] = static_cast<int>(r.sends.size());
    r.sends.emplace_back();
  }
  return handle;
}

bool RecordedSend(SocketHandle* socket, const char* data, size_t size, std::string* error) {
  Recorded& r = TheRecord();
  auto found = r.connectionOf.find(socket);
  if (found != r.connectionOf.end()) r.sends[static_cast<size_t>(found->second)].emplace_back(data, size);
  return r.sockets.send(socket, data, size, error);
}

int RecordedReceive(SocketHandle* socket, char* buffer, size_t size, std::string* error) {
  Recorded& r = TheRecord();
  int received = r.sockets.receive(socket, buffer, size, error);
  Note("receive " + std::to_string(received));
  auto found = r.connectionOf.find(socket);
  if (r.receiveHook && found != r.connectionOf.end()) r.receiveHook(found->second, received);
  return received;
}

void RecordedClose(SocketHandle* socket) {
  Recorded& r = TheRecord();
  r.connectionOf.erase(socket);
  r.sockets.close(socket);
}

// The installation asks for the current folder before anything else: the
// moment the download hands the package over.
std::string RecordedGetCurrentDir() {
  Recorded& r = TheRecord();
  const UpdateContext* context = r.watched;
  if (!r.handedOver && context && context->Package && context->release.UpdateDue) {
    r.handedOver = std::string(context->Package->Bytes());
    Note("package handed over");
    r.timelineOpen = false;
  }
  return r.files.getCurrentDir();
}

}  // namespace

void UpdateRecording::Record() {
  Recorded& r = TheRecord();
  r = Recorded{};
  r.sockets = Sockets();
  Sockets().connect = RecordedConnect;
  Sockets().send = RecordedSend;
  Sockets().receive = RecordedReceive;
  Sockets().close = RecordedClose;
  r.files = Files();
  Files().getCurrentDir = RecordedGetCurrentDir;
}

void UpdateRecording::Watch(UpdateContext* context) { TheRecord().watched = context; }
void UpdateRecording::Hear(RecordingFrontEnd& frontEnd) { frontEnd.OnCall(Note); }
void UpdateRecording::ClearTimeline() { TheRecord().timeline.clear(); }

const std::vector<ConnectAttempt>& UpdateRecording::Connects() const { return TheRecord().connects; }
const std::vector<std::vector<std::string>>& UpdateRecording::Sends() const { return TheRecord().sends; }
const std::vector<std::string>& UpdateRecording::Timeline() const { return TheRecord().timeline; }
const std::optional<std::string>& UpdateRecording::HandedOver() const { return TheRecord().handedOver; }

void UpdateRecording::OnTimeline(std::function<void(const std::string&)> hook) {
  TheRecord().timelineHook = std::move(hook);
}
void UpdateRecording::OnReceive(std::function<void(int, int)> hook) { TheRecord().receiveHook = std::move(hook); }

}  // namespace qmtest
