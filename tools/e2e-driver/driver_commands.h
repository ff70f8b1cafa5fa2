// The driver's actions, one per call. Each returns the process exit code:
// 0 done, 3 not found or timed out, 2 bad usage. Not 1 for "not found":
// Wine ends with 1 a program it could not start, and a test must tell that
// from a window that was not there.
#pragma once

#include <string>
#include <vector>

namespace qmdriver {

constexpr int kExitOk = 0;
constexpr int kExitNotFound = 3;
constexpr int kExitUsage = 2;

// Arguments after the command name, as UTF-16 from the command line.
using Args = std::vector<std::wstring>;

int WaitWindow(const Args& args);
int Dump(const Args& args);
int Click(const Args& args);
// Waits for a button a user could click, without clicking it.
int WaitButton(const Args& args);
int WaitBox(const Args& args);
int PressBox(const Args& args);
int WaitGone(const Args& args);
// Types a text into the Nth edit field (from 0, in the dialog's order) of a
// dialog box, one character message at a time, as a keyboard would.
int Type(const Args& args);
int ListWindows(const Args& args);
int SystemMetric(const Args& args);
// The system's ANSI code page, the one the ANSI functions read names in.
int CodePage(const Args& args);
// Follows a window's label and visibility until a text shows or it is gone.
int Watch(const Args& args);

}  // namespace qmdriver
