// Names the updater gives its own working files where the name need not be
// fixed. No one can foretell them, so no other program can have put a file,
// a folder or a link there first; the updater still creates each one new,
// so that such a thing, however it got there, fails the step instead of
// being written through.
#pragma once

#include "platform/bytes.h"

// prefix, "-", 16 hexadecimal digits from the system's generator of keys,
// then suffix; empty when the system gives no random bytes, which fails whatever
// step wanted the name.
AnsiString UnforeseeableName(const char* prefix, const char* suffix);

// Whether name is one UnforeseeableName(prefix, suffix) could have given.
bool IsUnforeseeableName(const AnsiString& name, const char* prefix, const char* suffix);
