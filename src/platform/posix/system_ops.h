// Process services of the POSIX build, made observable for tests: the
// environment can be overridden, started programs and pauses are recorded
// instead of happening, and the caption height is a fixed number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace posix {

// The caption height this build reports for SM_CYCAPTION: the height of a
// caption bar under the classic Windows theme at 96 dpi.
constexpr int kCaptionHeight = 19;
// What the recorded "start" of a program returns: above 31, so success.
constexpr unsigned kWinExecSuccess = 33;

// Environment variables seen by getEnv. Names match without regard to ASCII
// case, as on Windows. An override wins over the host environment.
void SetEnvOverride(const std::string& name, const std::string& value);
void SetEnvUnset(const std::string& name);  // reads as not set, whatever the host has
void ClearEnvOverride(const std::string& name);
void ClearEnvOverrides();

struct ExecutedCommand {
  std::string commandLine;  // CP932, as given
  int show;
};
const std::vector<ExecutedCommand>& ExecutedCommands();
void ClearExecutedCommands();

// Every pause asked for, in order. Pauses only take real time after
// SetRealSleep(true); a recorded pause still moves tickCountMs on by its length,
// so that code measuring time sees the pause it asked for.
const std::vector<uint32_t>& RecordedSleeps();
void ClearRecordedSleeps();
void SetRealSleep(bool real);

// All of the above back to the start, and the table's entries restored.
void ResetSystem();
void RestoreSystemOps();

}  // namespace posix
