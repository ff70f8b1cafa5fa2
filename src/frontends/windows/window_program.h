// The updater with its windows, in three stages that tests can also take one
// at a time: the context, the window front end and the engine live from
// StartUpdater to EndUpdater.
#pragma once

#include "context/update_context.h"
#include "shell/update_engine.h"

// Entry up to the message loop: the first registry read, the title and the
// two windows. Returns false when the program has already ended (the fatal
// error at entry); *exitCode then holds its exit code.
bool StartUpdater(int* exitCode);
// An interrupted update finished, then the message loop, until a quit
// request is taken.
void RunUpdater();
// Program end: the windows are destroyed and the context released.
void EndUpdater();

// The whole run with windows; returns the process exit code.
int RunWithWindows();

// The engine of the run under way, which the windows' events drive.
UpdateEngine& RunningEngine();
