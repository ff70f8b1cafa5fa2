// What makes a signed statement acceptable to this installation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/update_statement.h"
#include "client/version_reply.h"
#include "context/update_context.h"
#include "platform/bytes.h"

// The registry values, under the machine-wide settings key, that hold the
// serial of the last statement an installed update came with, and the
// fingerprint of the key that signed it. A serial counts only against
// statements of the same key: a maker who signed a serial too high moves to
// a new key (shipped in an update the old one signed), whose serials start
// afresh. A serial recorded without a fingerprint counts against every key.
inline constexpr char kAcceptedSerialValue[] = "UpdateSerial";
inline constexpr char kAcceptedSerialKeyValue[] = "UpdateSerialKey";

// The serial of the statement the installed version came with; nothing
// before the first signed update, or when another key signed it. A value of
// another type reads as none: it was not written by an update.
std::optional<uint32_t> InstalledUpdateSerial();

// Checks the statement after "!!!!" against the built-in key, this product,
// this system's group and package, the marked pieces, the clock and the
// serial of the last installed update. On success the claim for this group,
// the serial and the statement's text go into the context, and true is
// returned.
bool AcceptStatement(UpdateContext& context, const AnsiString& text, const MarkedPieces& pieces);

// A statement this installation accepted before, kept since (the record of
// an interrupted update): whole, signed by the built-in key, for this product
// and this system's package. On success *statement holds it. The clock is
// not asked here: the statement was current when the update began; the
// caller decides what an expired one may still finish, and holds the serial
// against the installed update's.
bool StatementStillHolds(const UpdateContext& context, std::string_view text, UpdateStatement* statement);
