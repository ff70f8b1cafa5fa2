// The maker's signed statement about a release. It travels in the version
// reply right after "!!!!", where updaters that do not know it stop reading,
// so one reply serves old and new installations alike:
//
//   ret=0####1.10%%%%2.10!!!!
//   quillmoor-statement 1
//   product sno
//   status 0
//   legacy 1.10 download/c007/DW1006.DL 3145730 <sha-256, 64 hex> <sha-1, 40 hex>
//   later 2.10 download/c007/DW1007B.DL 4194304 <sha-256> <sha-1>
//   serial 1765550000
//   expires 1768142000
//   signature-sha256 <hex>
//   signature-sha1 <hex>
//   end
//
// Every line ends with one LF, the last one where the text ends right after
// "end" excepted; fields are separated by one blank; hex is lower case. Both
// signatures are RSA PKCS #1 v1.5 signatures by the maker's key over the
// same bytes: the statement from its first line through the LF that
// ends the "expires" line. One is made with SHA-256, the other with SHA-1 for
// the oldest systems, whose providers have no SHA-256; each system checks the
// strongest one it can.
//
// Nothing here checks a signature: this is the text's form only, shared by
// the updater, which reads it, and the maker's tool, which writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "context/package_claim.h"
#include "platform/bytes.h"

struct UpdateStatement {
  AnsiString product;  // the product code of the version check ("sno")
  AnsiString status;   // the status text, exactly as the marked piece
  PackageClaim legacy;
  PackageClaim later;
  uint32_t serial = 0;   // grows with every statement a maker signs
  uint32_t expires = 0;  // seconds since 1970-01-01 00:00 UTC; refused from then on
  std::vector<uint8_t> sha256Signature;  // big-endian, as the signer wrote it
  std::vector<uint8_t> sha1Signature;

  const PackageClaim& ClaimFor(bool legacyOs) const { return legacyOs ? legacy : later; }
};

inline constexpr char kStatementFirstLine[] = "quillmoor-statement 1\n";
// Longest signature accepted: a key of 8192 bits.
inline constexpr size_t kMaxSignatureBytes = 1024;

// A text field (product, status, version, path) may hold printable ASCII
// except blanks, quotes, backslashes and "$" (it travels inside a line of an
// nginx configuration), 1 to 64 bytes, and none of the reply's markers.
bool IsStatementField(std::string_view text);

// The statement's signed lines, from its first line through "expires".
AnsiString SignedStatementPart(const UpdateStatement& statement);
// The whole statement: the signed lines, the two signatures and "end".
AnsiString FormatStatement(const UpdateStatement& statement);

enum class StatementRead {
  Complete,    // a whole, well-formed statement (not yet checked)
  Incomplete,  // well-formed so far, but its end has not arrived
  Malformed,   // can never become a statement, whatever follows
};

// Reads the statement at the start of text. When Complete, *statement holds
// it and *signedPart the bytes its signatures cover (a view into text).
// Bytes after "end\n" are ignored; a text that ends with "end" itself is a
// whole statement too.
StatementRead ReadStatement(std::string_view text, UpdateStatement* statement, std::string_view* signedPart);
