// The record and the kept package on the disk.
#include "install/update_record.h"

#include "platform/files.h"

namespace {

constexpr char kRecordName[] = "quillmoor-update.rec";
constexpr char kPackageName[] = "quillmoor-update.pkg";

}  // namespace

AnsiString UpdateRecordPath(const AnsiString& installDir) { return installDir + "\\" + kRecordName; }
AnsiString KeptPackagePath(const AnsiString& installDir) { return installDir + "\\" + kPackageName; }

bool WriteUpdateRecord(const AnsiString& installDir, const UpdateRecord& record, std::string_view package) {
  if (Files().writeDurably(KeptPackagePath(installDir), package) &&
      Files().writeDurably(UpdateRecordPath(installDir), FormatUpdateRecord(record)))
    return true;
  RemoveUpdateRecord(installDir);  // a part of either may have been written
  return false;
}

std::optional<UpdateRecord> ReadUpdateRecord(const AnsiString& installDir) {
  std::string text;
  if (!Files().readWholeFile(UpdateRecordPath(installDir), &text)) return std::nullopt;
  return ParseUpdateRecord(text);
}

bool UpdateRecordExists(const AnsiString& installDir) { return Files().fileExists(UpdateRecordPath(installDir)); }

bool KeptPackageExists(const AnsiString& installDir) { return Files().fileExists(KeptPackagePath(installDir)); }

bool ReadKeptPackage(const AnsiString& installDir, const UpdateRecord& record, std::string* package) {
  const AnsiString path = KeptPackagePath(installDir);
  uint64_t size = 0;
  // The size first: a file planted in its place is never read into memory whole.
  if (!Files().fileSize(path, &size) || size != record.packageSize) return false;
  std::string bytes;
  std::vector<uint8_t> digest;
  if (!Files().readWholeFile(path, &bytes) || bytes.size() != record.packageSize ||
      !DigestOf(record.digestKind, bytes, &digest) || digest != record.packageDigest)
    return false;
  package->swap(bytes);
  return true;
}

void RemoveUpdateRecord(const AnsiString& installDir) {
  Files().deleteFile(UpdateRecordPath(installDir));
  Files().deleteFile(KeptPackagePath(installDir));
}

bool DigestOf(DigestKind kind, std::string_view bytes, std::vector<uint8_t>* digest) {
  TDigest running(kind);
  running.Add(bytes.data(), bytes.size());
  return running.Finish(digest);
}
