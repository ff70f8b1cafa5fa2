// The program's entry, called by the backend's process entry point.
#pragma once

// Runs the updater from start to end; returns the process exit code.
int QuillmoorMain();
