// File routines of the POSIX build, on the host file system through the path
// mapping of host_paths.h. They keep the Windows rules the updater relies on:
// a rename never replaces, a new file is never created over an existing one,
// a read-only file (owner write bit clear) can be neither deleted nor
// rewritten, folders are no files. Every call is written to the OS event log.
#pragma once

#include <functional>
#include <string>

namespace posix {

// Consulted by each delete of an existing, writable file, with the Windows path
// as given; returning true makes that delete fail, as for a file held open by a
// running program.
void SetDeleteRefusal(std::function<bool(const std::string& windowsPath)> refuse);

// No refusal, the table's entries restored.
void ResetFiles();
void RestoreFileOps();

}  // namespace posix
