// One ordered record of what the POSIX backend did to the outside world:
// pauses and file operations, interleaved as they happened. Installation
// tests compare whole sequences of it, so every entry has a fixed form:
//   "sleep 100"
//   "setattr <path> <attributes in decimal>"
//   "delete <path> ok|fail"
//   "copy <source> -> <destination> ok|fail"
//   "exists <path> yes|no"
//   "write <path> ok|fail"
//   "read <path> ok|fail"
//   "setcwd <path> ok|fail"
// Paths are the Windows paths exactly as the caller passed them (CP932 bytes).
#pragma once

#include <string>
#include <vector>

namespace posix {

const std::vector<std::string>& OsEventLog();
void ClearOsEventLog();
void RecordOsEvent(std::string entry);

}  // namespace posix
