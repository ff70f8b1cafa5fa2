#include "install/interrupted_update.h"

#include <algorithm>
#include <vector>

#include "client/statement_check.h"
#include "client/version_reply.h"
#include "config/update_key.h"
#include "install/install_checks.h"
#include "install/work_folder.h"
#include "platform/files.h"
#include "platform/system.h"
#include "texts.h"

namespace {

bool SameClaim(const PackageClaim& claim, const UpdateRecord& record) {
  if (claim.version != record.version || claim.size != record.packageSize) return false;
  if (record.digestKind == DigestKind::Sha256)
    return std::equal(claim.sha256.begin(), claim.sha256.end(), record.packageDigest.begin(), record.packageDigest.end());
  return std::equal(claim.sha1.begin(), claim.sha1.end(), record.packageDigest.begin(), record.packageDigest.end());
}

// The record speaks for an update of this installation, as this run would
// have written it.
bool WrittenForThisRun(const UpdateContext& context, const UpdateRecord& record) {
  return record.tempDir == context.startup.TempDir && record.legacyOs == context.startup.LegacyOs &&
         IsUsableVersion(record.version) && record.digestKind == StrongestDigest();
}

// The registry names the record's release: the settings of that very update
// were written to the end (the serial last of all), so there is nothing left
// to finish. Identity, not order: a release of a lower version (a step back
// the maker signed) or of the same serial (the two releases of a rollout)
// is still to be finished when the registry names another.
bool AlreadyInstalled(const UpdateContext& context, const UpdateRecord& record, bool signedRecord) {
  if (record.version != context.startup.InstalledVersion) return false;
  if (!signedRecord) return true;
  const std::optional<uint32_t> installed = InstalledUpdateSerial();
  return installed && *installed == record.serial;
}

// A statement of this key with a serial below the installed update's: the
// version check refuses it, and so does a record. A genuine record never
// falls below: the serial is written only when an update is complete, and
// its record goes right after, so a record older than the serial belongs to
// an update that a complete, later one replaced in full.
bool Superseded(const UpdateRecord& record) {
  const std::optional<uint32_t> installed = InstalledUpdateSerial();
  return installed && record.serial < *installed;
}

AnsiString WhyNotResumable(RecordVerdict verdict) {
  switch (verdict) {
    case RecordVerdict::kPackageMissing:
      return kKeptPackageMissing;
    case RecordVerdict::kPackageDamaged:
      return kKeptPackageDamaged;
    default:
      return kRecordUntrusted;
  }
}

}  // namespace

InterruptedUpdateToFinish LookForInterruptedUpdate(const UpdateContext& context) {
  InterruptedUpdateToFinish toFinish;
  const AnsiString& installDir = context.startup.InstallDir;
  if (installDir.empty()) return toFinish;
  // What runs stopped by a crash left in TEMP goes first: the kept package
  // has everything a copy there held.
  WorkFolder::RemoveLeftovers(context.startup.TempDir, kRunFolderPrefix);
  switch (Files().nameKind(UpdateRecordPath(installDir))) {
    case NameKind::kNothing:
      // A package whose record was removed when the update was finished, or
      // one stopped while it was being written, before the record.
      if (KeptPackageExists(installDir)) RemoveUpdateRecord(installDir);
      RemoveInstallLeftovers(installDir);
      return toFinish;
    case NameKind::kFolder:
    case NameKind::kUnknown:
      // No record of this updater's: removed where it can be; where it
      // cannot, the next update says what stands in its way.
      Files().removeName(UpdateRecordPath(installDir));
      return toFinish;
    case NameKind::kFile:
    case NameKind::kLinkedFile:
    case NameKind::kLink:
      break;  // examined as a record, and never followed
  }
  InterruptedUpdate examined = ExamineInterruptedUpdate(context);
  if (examined.verdict == RecordVerdict::kAlreadyInstalled || examined.verdict == RecordVerdict::kSuperseded) {
    RemoveUpdateRecord(installDir);
    RemoveInstallLeftovers(installDir);
    return toFinish;
  }
  if (examined.verdict != RecordVerdict::kResumable) {
    RemoveUpdateRecord(installDir);
    RemoveInstallLeftovers(installDir);
    toFinish.found = InterruptedUpdateFound::kNotResumable;
    toFinish.reason = WhyNotResumable(examined.verdict);
    return toFinish;
  }
  RemoveInstallLeftovers(installDir);
  toFinish.found = InterruptedUpdateFound::kResumable;
  AcceptedRelease& release = toFinish.release;
  release.LatestVersion = examined.record.version;
  release.PackageSigned = CurrentUpdateKey().required;
  release.SignedPackage = examined.signedPackage;
  release.StatementSerial = release.PackageSigned ? examined.record.serial : 0;
  release.AcceptedStatement = release.PackageSigned ? examined.record.statement : AnsiString();
  release.StatementExpired = examined.statementExpired;
  toFinish.package = std::move(examined.package);
  return toFinish;
}

InterruptedUpdate ExamineInterruptedUpdate(const UpdateContext& context) {
  const AnsiString& installDir = context.startup.InstallDir;
  InterruptedUpdate found;
  const std::optional<UpdateRecord> record = ReadUpdateRecord(installDir);
  if (!record || !WrittenForThisRun(context, *record)) return found;
  found.record = *record;

  const bool keyRequired = CurrentUpdateKey().required;
  if (keyRequired) {
    UpdateStatement statement;
    if (!StatementStillHolds(context, record->statement, &statement)) return found;
    found.signedPackage = statement.ClaimFor(context.startup.LegacyOs);
    if (statement.serial != record->serial || !SameClaim(found.signedPackage, *record)) return found;
    found.statementExpired = System().unixTimeSeconds() >= statement.expires;
  }
  if (AlreadyInstalled(context, *record, keyRequired)) {
    found.verdict = RecordVerdict::kAlreadyInstalled;
    return found;
  }
  if (keyRequired && Superseded(*record)) {
    found.verdict = RecordVerdict::kSuperseded;
    return found;
  }
  if (!KeptPackageExists(installDir)) {
    found.verdict = RecordVerdict::kPackageMissing;
    return found;
  }
  found.verdict =
      ReadKeptPackage(installDir, *record, &found.package) ? RecordVerdict::kResumable : RecordVerdict::kPackageDamaged;
  return found;
}
