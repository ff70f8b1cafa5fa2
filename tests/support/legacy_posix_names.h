// The test hooks under the names they had while they lived in the POSIX
// backend, for tests written against those names until they move to
// qmtest's: posix::X becomes qmtest::X, posix::ResetPosixBackend()
// qmtest::ResetMachine(), and TheMemoryRegistry().DenyOpen/DenyWrite
// qmtest::DenyOpen/DenyWrite (or registry().DenyOpen in a fixture).
// To be removed once no test uses them.
#pragma once

#include "support/delete_refusals.h"
#include "support/machine_reset.h"
#include "support/recorded_calls.h"

namespace posix {

using qmtest::ClearExecutedCommands;
using qmtest::ClearOsEventLog;
using qmtest::ClearRecordedSleeps;
using qmtest::ExecutedCommand;
using qmtest::ExecutedCommands;
using qmtest::kWinExecSuccess;
using qmtest::OsEventLog;
using qmtest::RecordedSleeps;
using qmtest::SetDeleteRefusal;
inline void ResetPosixBackend() { qmtest::ResetMachine(); }

}  // namespace posix
