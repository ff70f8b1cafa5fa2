// What makes a signed statement acceptable to this installation.
#pragma once

#include <string_view>

#include "client/version_reply.h"
#include "platform/bytes.h"

// The registry values, under the machine-wide settings key, that hold the
// serial of the last statement an installed update came with, and the
// fingerprint of the key that signed it. A serial counts only against
// statements of the same key: a maker who signed a serial too high moves to
// a new key (shipped in an update the old one signed), whose serials start
// afresh. A serial recorded without a fingerprint counts against every key.
inline constexpr char kAcceptedSerialValue[] = "UpdateSerial";
inline constexpr char kAcceptedSerialKeyValue[] = "UpdateSerialKey";

// Checks the statement after "!!!!" against the built-in key, this product,
// this system's group and package, the marked pieces, the clock and the
// serial of the last installed update. On success the claim for this group
// and the serial go into the run state, and true is returned.
bool AcceptStatement(const AnsiString& text, const MarkedPieces& pieces);
