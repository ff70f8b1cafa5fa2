// Reading the version reply: the pieces between its markers, where the
// maker's statement begins, and when the reply has arrived whole. Text only:
// nothing here trusts, checks a signature or touches the run state.
#pragma once

#include <string_view>

#include "client/reply_gathering.h"
#include "client/update_statement.h"
#include "platform/bytes.h"

// The pieces between the markers, cut as updaters always cut them: at the
// first "ret=", "####", "%%%%" and "!!!!" anywhere in the text, a missing
// marker counting as position 0.
struct MarkedPieces {
  bool hasRet = false;      // "ret=" occurs; without it nothing else counts
  size_t afterBangs = 0;    // 0-based offset just after the first "!!!!"; 0 without one
  AnsiString status;
  AnsiString legacyLatest;
  AnsiString laterLatest;
};

MarkedPieces ReadMarkedPieces(const AnsiString& text);

// A latest version that can be recorded in the registry and sent back in the
// next request: not empty, and without line breaks or other control bytes.
bool IsUsableVersion(const AnsiString& version);

// Room for the version reply: a head of up to kReplyHeadRoom, then the body.
// The body is the marked pieces and the statement, at most about 5 KB with a
// key of 8192 bits (the longest signatures a statement may carry); 8 KiB
// holds it with room to spare.
inline constexpr int kVersionBodyRoom = 8 * 1024;
inline constexpr int kVersionReplyRoom = kReplyHeadRoom + kVersionBodyRoom;

// Reads the statement that begins after the LF following the first "!!!!".
StatementRead ReadStatementAfter(const AnsiString& text, size_t afterBangs, UpdateStatement* statement,
                                 std::string_view* signedPart);

// True once bytes[0, size) hold the whole reply: its four markers in order,
// followed, when signatures are required, by the whole statement (or by what
// can never become one); or a head and all of the body it announces.
bool VersionReplyComplete(const char* bytes, int size, bool statementRequired);
