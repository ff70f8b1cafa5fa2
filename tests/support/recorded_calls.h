// What the program did to the machine, recorded through the operations
// tables: the file calls and pauses in the order they happened, the pauses
// on their own, and the programs it started, which are recorded, never run.
// The records are the tests' alone; the platform keeps none of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

// One ordered record of file calls and pauses. Installation tests compare
// whole sequences of it, so every entry has a fixed form:
//   "sleep 100"
//   "setattr <path> <attributes in decimal>"
//   "delete <path> ok|fail"            "exists <path> yes|no"
//   "move <from> -> <to> ok|fail"      "folder <path> yes|no"
//   "kind <path> nothing|file|folder|link|linked|unknown"
//   "remove <path> ok|fail"            "list <folder>\<prefix>* ok|fail"
//   "hold <path> ok|fail"              "mkdir private <path> ok|fail"
//   "release <path> ok|fail"           "release and remove <path> ok|fail"
//   "create new <path> ok|fail"        "open plain <path> ok|fail"
//   "open append <path> ok|fail"       "read held <path> ok|fail"
//   "append <path> <bytes> ok|fail"    "truncate <path> ok|fail"
//   "flush <path> ok|fail"             "name <path> -> <new path> ok|fail"
//   "close <path> ok|fail"             "delete held <path> ok|fail"
//   "size <path> ok|fail"              "mkdir <path> ok|fail"
//   "free <path> ok|fail"              "setcwd <path> ok|fail"
// Paths are the Windows paths exactly as the caller passed them (CP932
// bytes), but for the parts of names no one can foretell ("-" and 16 hex
// digits), recorded as "-*"; a held file is named by the path it has now.
const std::vector<std::string>& OsEventLog();
void ClearOsEventLog();

// Every pause asked for, in order. The backend's pauses take no real time
// and move its clock on by their length.
const std::vector<uint32_t>& RecordedSleeps();
void ClearRecordedSleeps();

// A program the updater started: recorded instead of run, and reported as
// started (a result above 31).
struct ExecutedCommand {
  std::string program;      // the program file, CP932
  std::string commandLine;  // CP932, as given
  int show;
};
constexpr unsigned kWinExecSuccess = 33;
const std::vector<ExecutedCommand>& ExecutedCommands();
void ClearExecutedCommands();

// Empties the records and puts the recording entries into Files() and
// System(), over the entries in force.
void RecordCalls();

}  // namespace qmtest
