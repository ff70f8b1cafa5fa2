// What the two text tables share when they start a program: the results of
// WinExec, which the rest of the program reads, from what CreateProcess did.
#pragma once

#include "platform/win32/windows_headers.h"

// WinExec's result for a start that failed with this error: the error
// itself where WinExec would give it (2, file not found; 3, path not found;
// 11, bad format; ...), 0 for the rest, as for a system out of resources.
UINT StartFailure(DWORD error);

// Waits until the started program waits for input, or 30 seconds, as WinExec
// does; closes the handles of the process and its first thread and returns
// WinExec's result of a start (above 31).
UINT StartedProgram(PROCESS_INFORMATION* process);
