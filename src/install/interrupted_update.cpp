#include "install/interrupted_update.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "client/statement_check.h"
#include "client/version_reply.h"
#include "config/update_key.h"
#include "install/install_checks.h"
#include "install/kept_files.h"
#include "install/partial_package.h"
#include "install/update_undo.h"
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

namespace {

// An undo carried out at start, told as the window tells one.
InterruptedUpdateToFinish Undone(const AnsiString& notPutBack, const AnsiString& reason, const AnsiString& version) {
  InterruptedUpdateToFinish told;
  told.found = notPutBack.empty() ? InterruptedUpdateFound::kUndone : InterruptedUpdateFound::kUndoUnfinished;
  told.reason = notPutBack.empty() ? reason : FormatMessage1(kFileNotRestored, notPutBack);
  told.version = version;
  return told;
}

// Kept folders without a record: one whose undo was marked is an undo a
// stop interrupted after its record went, and is finished; any other is
// what a finished update or one stopped before its record left, and goes.
InterruptedUpdateToFinish FinishUndosWithoutRecord(const AnsiString& installDir) {
  InterruptedUpdateToFinish toFinish;
  for (const AnsiString& name : KeptFolder::Names(installDir)) {
    std::unique_ptr<KeptFolder> kept = KeptFolder::Open(installDir, name);
    if (!kept) continue;
    const std::optional<AnsiString> marked = kept->UndoMarked();
    if (!marked) {
      kept->Remove();
      continue;
    }
    RemoveInstallLeftovers(installDir);
    const AnsiString notPutBack = kept->PutBack();
    if (notPutBack.empty()) kept->Remove();
    toFinish = Undone(notPutBack, *marked, AnsiString());
  }
  return toFinish;
}

// The folder a record names; where the record cannot be read, the one kept
// folder there is, if there is exactly one: a record the disk damaged must
// not lose the files its update kept.
AnsiString KeptFolderOf(const AnsiString& installDir, const InterruptedUpdate& examined) {
  if (!examined.record.keptFolder.empty()) return examined.record.keptFolder;
  if (examined.verdict != RecordVerdict::kUntrusted || !examined.record.version.empty()) return AnsiString();
  const std::vector<AnsiString> names = KeptFolder::Names(installDir);
  return names.size() == 1 ? names[0] : AnsiString();
}

}  // namespace

InterruptedUpdateToFinish LookForInterruptedUpdate(const UpdateContext& context) {
  InterruptedUpdateToFinish toFinish;
  const AnsiString& installDir = context.startup.InstallDir;
  if (installDir.empty()) return toFinish;
  // What runs stopped by a crash left in TEMP goes first: the kept package
  // has everything a copy there held.
  WorkFolder::RemoveLeftovers(context.startup.TempDir, kRunFolderPrefix);
  PartialPackage::RemoveUnresumable(context.startup.TempDir);
  switch (Files().nameKind(UpdateRecordPath(installDir))) {
    case NameKind::kNothing:
      // A package whose record was removed when the update was finished, or
      // one stopped while it was being written, before the record.
      if (KeptPackageExists(installDir)) RemoveUpdateRecord(installDir);
      RemoveInstallLeftovers(installDir);
      return FinishUndosWithoutRecord(installDir);
    case NameKind::kFolder:
    case NameKind::kUnknown:
      // No record of this updater's: removed where it can be; where it
      // cannot, the next update says what stands in its way.
      Files().removeName(UpdateRecordPath(installDir));
      return FinishUndosWithoutRecord(installDir);
    case NameKind::kFile:
    case NameKind::kLinkedFile:
    case NameKind::kLink:
      break;  // examined as a record, and never followed
  }
  InterruptedUpdate examined = ExamineInterruptedUpdate(context);
  const AnsiString keptName = KeptFolderOf(installDir, examined);
  for (const AnsiString& name : KeptFolder::Names(installDir)) {
    if (name == keptName) continue;
    std::unique_ptr<KeptFolder> stray = KeptFolder::Open(installDir, name);
    if (stray) stray->Remove();
  }
  std::unique_ptr<KeptFolder> kept = keptName.empty() ? nullptr : KeptFolder::Open(installDir, keptName);

  // An undo a stop interrupted is finished, whatever the record says now.
  // The kept package is let go first: Windows removes no file held open.
  if (kept) {
    if (const std::optional<AnsiString> marked = kept->UndoMarked()) {
      examined.package.reset();
      return Undone(UndoUpdate(installDir, *kept, *marked), *marked, examined.record.version);
    }
  }
  if (examined.verdict == RecordVerdict::kAlreadyInstalled || examined.verdict == RecordVerdict::kSuperseded) {
    RemoveUpdateRecord(installDir);
    if (kept) kept->Remove();
    RemoveInstallLeftovers(installDir);
    return toFinish;
  }
  if (examined.verdict != RecordVerdict::kResumable) {
    // What the update kept goes back; where it kept nothing, it had changed nothing.
    if (kept) return Undone(UndoUpdate(installDir, *kept, WhyNotResumable(examined.verdict)),
                            WhyNotResumable(examined.verdict), examined.record.version);
    RemoveUpdateRecord(installDir);
    RemoveInstallLeftovers(installDir);
    toFinish.found = InterruptedUpdateFound::kNotResumable;
    toFinish.reason = WhyNotResumable(examined.verdict);
    return toFinish;
  }
  RemoveInstallLeftovers(installDir);
  toFinish.found = InterruptedUpdateFound::kResumable;
  toFinish.version = examined.record.version;
  AcceptedRelease& release = toFinish.release;
  release.LatestVersion = examined.record.version;
  release.PackageSigned = CurrentUpdateKey().required;
  release.SignedPackage = examined.signedPackage;
  release.StatementSerial = release.PackageSigned ? examined.record.serial : 0;
  release.AcceptedStatement = release.PackageSigned ? examined.record.statement : AnsiString();
  release.StatementExpired = examined.statementExpired;
  release.KeptFolderName = keptName;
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
  // A kept package that cannot be mapped cannot be read: as damaged.
  found.package = MapKeptPackage(installDir, *record);
  found.verdict = found.package ? RecordVerdict::kResumable : RecordVerdict::kPackageDamaged;
  return found;
}
