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
  // Starts exactly the program file named, never one found by splitting
  // the command line, which it receives as it is (its own name first, then
  // its arguments); returns WinExec's kind of result (above 31 is success).
  unsigned (*startProgram)(const std::string& program, const std::string& commandLine, int show);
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
// Starts the program file with the arguments given: its command line holds
// the file's name in quotes, then the arguments, so that the program reads
// them as its own whatever blanks its path holds.
unsigned StartProgram(const std::string& program, const std::string& arguments, int show);
int GetSystemMetrics(int index);
void Sleep(uint32_t ms);
