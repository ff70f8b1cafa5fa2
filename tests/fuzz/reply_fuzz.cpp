// libFuzzer target over what the updater reads of a version reply before it
// trusts anything: the statement's text form, the marked pieces, and the test
// that the reply has arrived whole. The first input byte picks the part and
// where a prefix is cut; any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/update_statement.h"
#include "client/version_reply.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

StatementRead Read(std::string_view text) {
  UpdateStatement statement;
  std::string_view signedPart;
  return ReadStatement(text, &statement, &signedPart);
}

// A whole statement writes back as the bytes it was read from (the last LF
// may be missing where the text ends) and signs its first lines; a prefix of
// a readable statement is never unreadable, and an unreadable one stays so
// whatever follows.
void FuzzStatement(std::string_view text, size_t cut) {
  UpdateStatement statement;
  std::string_view signedPart;
  const StatementRead whole = ReadStatement(text, &statement, &signedPart);
  if (whole == StatementRead::Complete) {
    const std::string written = FormatStatement(statement);
    Check(text.substr(0, written.size()) == written || text == std::string_view(written).substr(0, written.size() - 1));
    Check(signedPart == SignedStatementPart(statement));
    Check(IsStatementField(statement.product) && IsStatementField(statement.status));
    Check(statement.legacy.size >= 1 && statement.legacy.size <= 0x7FFFFFFF);
  }
  const StatementRead prefix = Read(text.substr(0, cut));
  if (whole != StatementRead::Malformed) Check(prefix != StatementRead::Malformed);
  if (prefix == StatementRead::Malformed) Check(whole == StatementRead::Malformed);
  if (whole == StatementRead::Malformed) Check(Read(std::string(text) + "end\n") == StatementRead::Malformed);
}

// Once whole, a reply stays whole as more bytes come; whole with its
// statement means whole without one; the pieces are cut from the text.
void FuzzReply(std::string_view bytes, size_t cut) {
  const int size = static_cast<int>(bytes.size());
  const int prefix = static_cast<int>(cut);
  for (bool statementRequired : {false, true}) {
    if (VersionReplyComplete(bytes.data(), prefix, statementRequired)) {
      Check(VersionReplyComplete(bytes.data(), size, statementRequired));
    }
  }
  if (VersionReplyComplete(bytes.data(), size, true)) Check(VersionReplyComplete(bytes.data(), size, false));

  const AnsiString text = BlockText(bytes.data(), bytes.size());
  const MarkedPieces pieces = ReadMarkedPieces(text);
  for (const AnsiString* piece : {&pieces.status, &pieces.legacyLatest, &pieces.laterLatest}) {
    Check(piece->empty() || text.find(*piece) != AnsiString::npos);
  }
  Check(pieces.afterBangs <= text.size());
  if (pieces.afterBangs > 0) Check(text.compare(pieces.afterBangs - 4, 4, "!!!!") == 0);
  UpdateStatement statement;
  std::string_view signedPart;
  ReadStatementAfter(text, pieces.afterBangs, &statement, &signedPart);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t cut = input.empty() ? 0 : data[1] * input.size() / 256;
  if (data[0] % 2 == 0) {
    FuzzStatement(input, cut);
  } else {
    FuzzReply(input, cut);
  }
  return 0;
}
