// Installs one temporary copy: its bytes are read through the handle the
// decoder still holds, checked against the digest of what the decoder wrote
// while they are written into a new staging file, and only then is that
// file, through the handle that wrote it, given the destination's name. A
// destination therefore appears whole and exactly as decoded, or not at all,
// and an existing one is never replaced.
#pragma once

#include "package/temp_copies.h"
#include "platform/bytes.h"

enum class CopyResult {
  kInstalled,
  kDestinationExists,  // nothing written: a copy never replaces
  kFailed,             // the folder took no file, a write or the rename failed
  kNotAsDecoded,       // the copy read back is not what was decoded
};

CopyResult InstallCopy(const TempCopies::Copy& copy, DigestKind kind, const AnsiString& destination);

// The file a copy is written to in its destination's folder before it takes
// its name: created new under a name no one can foretell, one for each copy;
// empty when no such name can be made. One a stop left behind bears the
// prefix, and the next finish of the update removes it.
inline constexpr char kStagingPrefix[] = "quillmoor-copy";
AnsiString StagingPathIn(const AnsiString& folder);
