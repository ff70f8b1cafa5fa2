// The record and the kept package on the disk.
#include "install/update_record.h"

#include <algorithm>

#include "install/plain_files.h"
#include "platform/files.h"

namespace {

constexpr char kRecordName[] = "quillmoor-update.rec";
constexpr char kPackageName[] = "quillmoor-update.pkg";

}  // namespace

AnsiString UpdateRecordPath(const AnsiString& installDir) { return installDir + "\\" + kRecordName; }
AnsiString KeptPackagePath(const AnsiString& installDir) { return installDir + "\\" + kPackageName; }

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

std::unique_ptr<HeldPackage> MapKeptPackage(const AnsiString& installDir, const UpdateRecord& record) {
  // Opened only at the size the record names: a file planted in its place
  // is never mapped whole.
  std::unique_ptr<HeldPackage> package = HeldPackage::Open(KeptPackagePath(installDir), record.packageSize);
  std::vector<uint8_t> digest;
  if (!package || !DigestOf(record.digestKind, package->Bytes(), &digest) || digest != record.packageDigest)
    return nullptr;
  return package;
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
