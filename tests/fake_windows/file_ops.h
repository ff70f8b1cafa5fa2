// File routines of the fake Windows machine, on the host file system
// through the path mapping of host_paths.h. They keep the Windows rules the updater relies on:
// a rename never replaces, a new file is never created over an existing one,
// a read-only file (owner write bit clear) can be neither deleted nor
// rewritten, folders are no files.
#pragma once

namespace fake_windows {

// Puts the default entries back into Files() after a test patched them.
void RestoreFileOps();

}  // namespace fake_windows
