// Process services of the fake Windows machine, as the updater expects
// them: an environment of its own over the host's (names matched without
// regard to case, TEMP a Windows path on an emulated drive), pauses that
// take no real time but move the clock on, a fixed caption height, and no
// Windows program to start.
#pragma once

#include <string>

namespace fake_windows {

// The caption height this build reports for SM_CYCAPTION: the height of a
// caption bar under the classic Windows theme at 96 dpi.
constexpr int kCaptionHeight = 19;
// What a start of a program returns: the platform's "file not found", a
// failure (31 or less).
constexpr unsigned kWinExecFileNotFound = 2;

// Environment variables seen by getEnv. Names match without regard to ASCII
// case, as on Windows. An override wins over the host environment.
void SetEnvOverride(const std::string& name, const std::string& value);
void SetEnvUnset(const std::string& name);  // reads as not set, whatever the host has
void ClearEnvOverride(const std::string& name);
void ClearEnvOverrides();

// The waits of the Windows program (for a file another program holds to be
// released) mean nothing on this host: a pause takes no real time unless
// SetRealSleep(true), and still moves tickCountMs on by its length, so that
// code measuring time sees the pause it asked for.
void SetRealSleep(bool real);

// The environment back to the host's, pauses without real time, and the
// table's entries restored.
void ResetSystem();
void RestoreSystemOps();

}  // namespace fake_windows
