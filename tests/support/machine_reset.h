// The machine of the tests back to its start, for the set-up of each test: the
// fake Windows machine's own start state (an empty registry, no drive folders
// and "C:\" current, no environment of its own, the headless window system
// with an empty queue, every operations table back to its own entries), then
// the tests' layers over the tables, each empty: registry denials, delete
// refusals, the records of calls, pauses and started programs. No call fault
// stays.
#pragma once

namespace qmtest {

void ResetMachine();

}  // namespace qmtest
