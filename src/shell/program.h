// The program's entry, called by the backend's process entry point, in three
// stages that tests can also take one at a time.
#pragma once

// Runs the updater from start to end; returns the process exit code.
int QuillmoorMain();

// Entry up to the message loop: the first registry read, the title and the
// two windows. Returns false when the program has already ended (the fatal
// error at entry); *exitCode then holds its exit code.
bool StartUpdater(int* exitCode);
// The message loop, until a quit request is taken.
void RunUpdater();
// Program end: the windows are destroyed and the run state released.
void EndUpdater();
