// Puts the whole POSIX backend back to its start state, for the set-up of a
// test: empty registry without denials, no drive folders and "C:\" current,
// no environment overrides, empty records and logs, no delete refusal, the
// headless window system in force with an empty queue, and every operations
// table (Registry, System, Files, Sockets) back to its own entries.
#pragma once

namespace posix {

void ResetPosixBackend();

}  // namespace posix
