#include "platform/system.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "fake_windows/memory_registry.h"
#include "fake_windows/system_ops.h"

namespace fake_windows {
namespace {

struct SystemState {
  std::map<std::string, std::optional<std::string>> envOverrides;  // by folded name
  bool realSleep = false;
  uint64_t recordedSleepMs = 0;  // pauses that took no real time
};

SystemState& State() {
  static SystemState state;
  return state;
}

bool OpGetEnv(const std::string& name, std::string* value) {
  auto& overrides = State().envOverrides;
  auto it = overrides.find(FoldRegistryName(name));
  if (it != overrides.end()) {
    if (!it->second) return false;
    *value = *it->second;
    return true;
  }
  const char* host = std::getenv(name.c_str());
  if (!host) return false;
  *value = host;
  return true;
}

// This host runs no Windows program: every start fails as for a program file
// that is not there.
unsigned OpStartProgram(const std::string&, const std::string&, int) { return kWinExecFileNotFound; }

int OpGetSystemMetrics(int index) { return index == SM_CYCAPTION ? kCaptionHeight : 0; }

void OpSleep(uint32_t ms) {
  if (!State().realSleep) {
    State().recordedSleepMs += ms;
    return;
  }
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0) {
  }
}

uint64_t OpTickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return ms + State().recordedSleepMs;
}

uint64_t OpUnixTimeSeconds() {
  const time_t now = time(nullptr);
  return now > 0 ? static_cast<uint64_t>(now) : 0;
}

// The host path of the running program, as the system names it.
std::string OpModuleFileName() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 && static_cast<size_t>(length) < sizeof path ? std::string(path, static_cast<size_t>(length))
                                                                 : std::string();
}

// Windows starts a program with a command line; nothing starts a native build
// that way. It runs as a program started without arguments, unless a test
// gives it a command line through the table.
std::string OpCommandLine() { return std::string(); }

SystemOps DefaultOps() {
  return SystemOps{OpGetEnv,      OpStartProgram,         OpGetSystemMetrics, OpSleep,
                   OpTickCountMs, OpUnixTimeSeconds, OpModuleFileName,   OpCommandLine};
}

}  // namespace

void SetEnvOverride(const std::string& name, const std::string& value) {
  State().envOverrides[FoldRegistryName(name)] = value;
}
void SetEnvUnset(const std::string& name) { State().envOverrides[FoldRegistryName(name)] = std::nullopt; }
void ClearEnvOverride(const std::string& name) { State().envOverrides.erase(FoldRegistryName(name)); }
void ClearEnvOverrides() { State().envOverrides.clear(); }

void SetRealSleep(bool real) { State().realSleep = real; }

void ResetSystem() {
  // The recorded offset of the clock stays: the clock never runs backwards.
  uint64_t offset = State().recordedSleepMs;
  State() = SystemState{};
  State().recordedSleepMs = offset;
  RestoreSystemOps();
}

void RestoreSystemOps() { System() = DefaultOps(); }

}  // namespace fake_windows

SystemOps& System() {
  static SystemOps ops = fake_windows::DefaultOps();
  return ops;
}
