// The record and the kept package on the disk.
#include "install/update_record.h"

#include <algorithm>

#include "install/private_names.h"
#include "platform/files.h"

namespace {

constexpr char kRecordName[] = "quillmoor-update.rec";
constexpr char kPackageName[] = "quillmoor-update.pkg";

}  // namespace

AnsiString UpdateRecordPath(const AnsiString& installDir) { return installDir + "\\" + kRecordName; }
AnsiString KeptPackagePath(const AnsiString& installDir) { return installDir + "\\" + kPackageName; }

namespace {

constexpr size_t kPiece = size_t{1} << 20;

// bytes as a new file beside path, on the disk, then given path's name
// through the handle that wrote them: the name appears with all of the
// bytes, and never on a file that another program put there.
bool WriteNewFileAs(const AnsiString& installDir, const AnsiString& path, std::string_view bytes) {
  const AnsiString name = UnforeseeableName(kWritingPrefix, ".tmp");
  HeldFile* file = name.empty() ? nullptr : Files().createNew(installDir + "\\" + name);
  if (!file) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    ok = Files().appendToFile(file, piece.data(), piece.size());
  }
  ok = ok && Files().flushFile(file) && Files().nameHeldFile(file, path);
  if (!ok) {
    Files().deleteHeldFile(file);
    return false;
  }
  return Files().closeFile(file);
}

// The whole of a plain file of at most maxBytes, read through one handle.
bool ReadPlainFile(const AnsiString& path, uint64_t maxBytes, std::string* bytes) {
  uint64_t size = 0;
  HeldFile* file = Files().openPlainFile(path, maxBytes, &size);
  if (!file) return false;
  std::string content;
  bool ok = true;
  while (ok && content.size() < size) {
    std::string piece;
    ok = Files().readFromFile(file, content.size(), static_cast<size_t>(std::min<uint64_t>(kPiece, size - content.size())),
                              &piece) &&
         !piece.empty();
    content += piece;
  }
  Files().closeFile(file);
  if (ok) bytes->swap(content);
  return ok;
}

}  // namespace

bool WriteUpdateRecord(const AnsiString& installDir, const UpdateRecord& record, std::string_view package) {
  if (WriteNewFileAs(installDir, KeptPackagePath(installDir), package) &&
      WriteNewFileAs(installDir, UpdateRecordPath(installDir), FormatUpdateRecord(record)))
    return true;
  RemoveUpdateRecord(installDir);  // the package may have its name already
  return false;
}

std::optional<UpdateRecord> ReadUpdateRecord(const AnsiString& installDir) {
  std::string text;
  if (!ReadPlainFile(UpdateRecordPath(installDir), kRecordMaxBytes, &text)) return std::nullopt;
  return ParseUpdateRecord(text);
}

bool KeptPackageExists(const AnsiString& installDir) {
  return Files().nameKind(KeptPackagePath(installDir)) != NameKind::kNothing;
}

bool ReadKeptPackage(const AnsiString& installDir, const UpdateRecord& record, std::string* package) {
  // Bounded by the size the record names: a file planted in its place is
  // never read into memory whole.
  std::string bytes;
  std::vector<uint8_t> digest;
  if (!ReadPlainFile(KeptPackagePath(installDir), record.packageSize, &bytes) || bytes.size() != record.packageSize ||
      !DigestOf(record.digestKind, bytes, &digest) || digest != record.packageDigest)
    return false;
  package->swap(bytes);
  return true;
}

// By name, never followed: whatever has the names goes, and nothing they
// might lead to.
void RemoveUpdateRecord(const AnsiString& installDir) {
  Files().removeName(UpdateRecordPath(installDir));
  Files().removeName(KeptPackagePath(installDir));
}

bool DigestOf(DigestKind kind, std::string_view bytes, std::vector<uint8_t>* digest) {
  TDigest running(kind);
  running.Add(bytes.data(), bytes.size());
  return running.Finish(digest);
}
