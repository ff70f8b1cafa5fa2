// Process-level services of the platform: environment, starting programs,
// system metrics, the clock and pausing. One table, replaceable by tests.
#pragma once

#include <cstdint>
#include <string>

constexpr int SW_SHOWNORMAL = 1;
constexpr int SM_CYCAPTION = 4;

struct SystemOps {
  // Value of an environment variable; false when it is not set.
  bool (*getEnv)(const std::string& name, std::string* value);
  // Starts a command line; returns the platform's result (above 31 is success).
  unsigned (*winExec)(const std::string& commandLine, int show);
  int (*getSystemMetrics)(int index);
  void (*sleep)(uint32_t ms);
  uint64_t (*tickCountMs)();
  // The calendar clock: seconds since 1970-01-01 00:00 UTC.
  uint64_t (*unixTimeSeconds)();
  // Full path of the running program's file; empty when it cannot be told.
  std::string (*moduleFileName)();
  // The command line the program was started with, as the system hands it:
  // the program's name first, then its arguments, all in one text (CP932).
  std::string (*commandLine)();
};

SystemOps& System();

// Convenience wrappers in the style of the platform's own functions.
unsigned WinExec(const std::string& commandLine, int show);
int GetSystemMetrics(int index);
void Sleep(uint32_t ms);
