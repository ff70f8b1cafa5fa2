#include "install/verified_copy.h"

#include "install/private_names.h"
#include "platform/files.h"

namespace {

constexpr size_t kPiece = size_t{1} << 20;

AnsiString FolderOf(const AnsiString& path) { return path.substr(0, path.rfind('\\')); }

// Writes the copy's bytes into out; true when they are exactly the decoded ones.
bool WriteAsDecoded(const TempCopies::Copy& copy, DigestKind kind, HeldFile* out, bool* written) {
  TDigest digest(kind);
  uint64_t offset = 0;
  std::string piece;
  *written = true;
  for (;;) {
    if (!Files().readFromFile(copy.file, offset, kPiece, &piece)) {
      *written = false;
      return false;
    }
    if (piece.empty()) break;
    digest.Add(piece.data(), piece.size());
    if (!Files().appendToFile(out, piece.data(), piece.size())) {
      *written = false;
      return false;
    }
    offset += piece.size();
    if (piece.size() < kPiece) break;
  }
  std::vector<uint8_t> got;
  return digest.Finish(&got) && offset == copy.size && got == copy.digest;
}

}  // namespace

AnsiString StagingPathIn(const AnsiString& folder) {
  const AnsiString name = UnforeseeableName(kStagingPrefix, ".tmp");
  return name.empty() ? AnsiString() : folder + "\\" + name;
}

CopyResult InstallCopy(const TempCopies::Copy& copy, DigestKind kind, const AnsiString& destination) {
  if (Files().fileExists(destination)) return CopyResult::kDestinationExists;
  const AnsiString staging = StagingPathIn(FolderOf(destination));
  HeldFile* out = staging.empty() ? nullptr : Files().createNew(staging);
  if (!out) return CopyResult::kFailed;
  bool written = false;
  const bool asDecoded = WriteAsDecoded(copy, kind, out, &written);
  // On the disk before it takes the name: a write the system deferred and
  // then failed shows here, not in a file already installed.
  written = written && Files().flushFile(out);
  if (!written || !asDecoded) {
    Files().deleteHeldFile(out);
    return written ? CopyResult::kNotAsDecoded : CopyResult::kFailed;
  }
  // The name goes to the file this handle wrote and checked, never to one
  // another program put at the staging name.
  if (!Files().nameHeldFile(out, destination)) {
    Files().deleteHeldFile(out);
    return Files().fileExists(destination) ? CopyResult::kDestinationExists : CopyResult::kFailed;
  }
  return Files().closeFile(out) ? CopyResult::kInstalled : CopyResult::kFailed;
}
