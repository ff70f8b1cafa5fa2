// Process-level services on the Windows kernel and user libraries.
#include "platform/win32/text_calls.h"

namespace {

bool GetEnv(const std::string& name, std::string* value) {
  return SystemTextCalls().getEnvironment(name, value);
}

unsigned StartProgramFile(const std::string& program, const std::string& commandLine, int show) {
  return SystemTextCalls().startProgram(program, commandLine, show);
}

std::string ModuleFileName() { return SystemTextCalls().moduleFileName(); }

std::string CommandLine() { return SystemTextCalls().commandLine(); }

int SystemMetric(int index) { return ::GetSystemMetrics(index); }

void Pause(uint32_t ms) { ::Sleep(static_cast<DWORD>(ms)); }

// Milliseconds since start-up from the 32-bit tick count, extended past its
// wrap after 49.7 days. GetTickCount64 would do the same but is missing from
// the older systems the program still runs on. One UI thread calls this.
uint64_t TickCountMs() {
  static uint32_t last = 0;
  static uint64_t high = 0;
  uint32_t now = ::GetTickCount();
  if (now < last) high += uint64_t{1} << 32;
  last = now;
  return high + now;
}

// FILETIME counts 100 ns steps from 1601-01-01; 11644473600 s lie between.
uint64_t UnixTimeSeconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  const uint64_t seconds = ticks / 10000000u;
  return seconds > 11644473600u ? seconds - 11644473600u : 0;
}

}  // namespace

SystemOps& System() {
  static SystemOps ops{&GetEnv,          &StartProgramFile, &SystemMetric, &Pause, &TickCountMs,
                       &UnixTimeSeconds, &ModuleFileName, &CommandLine};
  return ops;
}
