#include "client/version_reply.h"

#include "client/reply_head.h"

MarkedPieces ReadMarkedPieces(const AnsiString& text) {
  MarkedPieces pieces;
  const int p = Pos("ret=", text);
  pieces.hasRet = p > 0;
  const int h = Pos("####", text);
  const int c = Pos("%%%%", text);
  const int x = Pos("!!!!", text);
  pieces.afterBangs = x > 0 ? static_cast<size_t>(x + 3) : 0;
  pieces.status = Copy(text, p + 4, h - p - 4);
  pieces.legacyLatest = Copy(text, h + 4, c - h - 4);
  pieces.laterLatest = Copy(text, c + 4, x - c - 4);
  return pieces;
}

StatementRead ReadStatementAfter(const AnsiString& text, size_t afterBangs, UpdateStatement* statement,
                                 std::string_view* signedPart) {
  if (afterBangs >= text.size()) return StatementRead::Incomplete;
  if (text[afterBangs] != '\n') return StatementRead::Malformed;
  return ReadStatement(std::string_view(text).substr(afterBangs + 1), statement, signedPart);
}

bool VersionReplyComplete(const char* bytes, int size, bool statementRequired) {
  if (WholeBodyArrived(bytes, size)) return true;
  const AnsiString text = BlockText(bytes, static_cast<size_t>(size));
  size_t at = 0;
  for (const char* marker : {"ret=", "####", "%%%%", "!!!!"}) {
    at = text.find(marker, at);
    if (at == AnsiString::npos) return false;
    at += 4;
  }
  if (!statementRequired) return true;
  const size_t afterBangs = ReadMarkedPieces(text).afterBangs;
  UpdateStatement statement;
  std::string_view signedPart;
  const StatementRead read = ReadStatementAfter(text, afterBangs, &statement, &signedPart);
  if (read != StatementRead::Complete) return read == StatementRead::Malformed;
  // A statement that reads whole only because the bytes end right after its
  // "end" (the LF it may lack) is whole only where the body ends there, which
  // the announced length or the server's close tells, never a pause between
  // two reads: a byte still to come could be its LF, or make it no statement
  // at all. Whole is what no further byte can change.
  return ReadStatementAfter(text + "x", afterBangs, &statement, &signedPart) == StatementRead::Complete;
}

bool IsUsableVersion(const AnsiString& version) {
  if (version.empty()) return false;
  for (char byte : version) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F) return false;
  }
  return true;
}
