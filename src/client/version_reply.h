// Reading the version reply: the pieces between its markers, where the
// maker's statement begins, and when the reply has arrived whole. Text only:
// nothing here trusts, checks a signature or touches the run state.
#pragma once

#include <string_view>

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

// Reads the statement that begins after the LF following the first "!!!!".
StatementRead ReadStatementAfter(const AnsiString& text, size_t afterBangs, UpdateStatement* statement,
                                 std::string_view* signedPart);

// True once bytes[0, size) hold the whole reply: its four markers in order,
// followed, when signatures are required, by the whole statement (or by what
// can never become one); or a head and all of the body it announces.
bool VersionReplyComplete(const char* bytes, int size, bool statementRequired);
