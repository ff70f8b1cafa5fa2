#include "install/verified_copy.h"

#include "platform/files.h"

namespace {

constexpr char kStagingName[] = "quillmoor-copy.tmp";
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

AnsiString StagingPathIn(const AnsiString& folder) { return folder + "\\" + kStagingName; }

CopyResult InstallCopy(const TempCopies::Copy& copy, DigestKind kind, const AnsiString& destination) {
  if (Files().fileExists(destination)) return CopyResult::kDestinationExists;
  const AnsiString staging = StagingPathIn(FolderOf(destination));
  Files().deleteFile(staging);  // left by a stop in the middle of a copy
  HeldFile* out = Files().createNew(staging);
  if (!out) return CopyResult::kFailed;
  bool written = false;
  const bool asDecoded = WriteAsDecoded(copy, kind, out, &written);
  const bool closed = Files().closeFile(out);
  if (!written || !closed || !asDecoded) {
    Files().deleteFile(staging);
    return written && closed ? CopyResult::kNotAsDecoded : CopyResult::kFailed;
  }
  if (!Files().moveNoReplace(staging, destination)) {
    Files().deleteFile(staging);
    return Files().fileExists(destination) ? CopyResult::kDestinationExists : CopyResult::kFailed;
  }
  return CopyResult::kInstalled;
}
