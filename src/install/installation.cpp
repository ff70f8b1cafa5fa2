#include "install/installation.h"

#include <optional>
#include <string>

#include "config/update_key.h"
#include "install/file_replacement.h"
#include "install/install_checks.h"
#include "install/interrupted_update.h"
#include "install/settings_writer.h"
#include "install/update_record.h"
#include "install/work_folder.h"
#include "package/unpack_package.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "texts.h"

namespace {

// The run's own folder in TEMP, where the decoder writes its copies.
constexpr char kWorkFolderPrefix[] = "quillmoor";

std::string_view PackageBytes(const UpdateContext& context) {
  if (!context.PackageStream) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(context.PackageStream->Memory()),
                          context.PackageStream->Size());
}

// The record of this update: what the next start needs to check and finish it.
std::optional<UpdateRecord> RecordOfThisUpdate(const UpdateContext& context, std::string_view package) {
  UpdateRecord record;
  record.version = context.LatestVersion;
  record.serial = context.PackageSigned ? context.StatementSerial : 0;
  record.legacyOs = context.LegacyOs;
  record.tempDir = context.TempDir;
  record.digestKind = StrongestDigest();
  record.packageSize = package.size();
  record.statement = context.PackageSigned ? context.AcceptedStatement : AnsiString();
  if (!DigestOf(record.digestKind, package, &record.packageDigest)) return std::nullopt;
  return record;
}

// Before the installation folder is touched: what can be checked, then the
// kept package and the record that let the next start finish what this run
// may not. The message for what stops the update, or empty.
AnsiString PrepareUpdate(const UpdateContext& context, const TempCopies& copies, HeldInstallationFolders& held) {
  const AnsiString& installDir = context.InstallDir;
  const std::string_view package = PackageBytes(context);
  const std::optional<UpdateRecord> record = RecordOfThisUpdate(context, package);
  if (!record) return kPackageDamaged;  // a package that cannot be checked later is as good as none
  AnsiString problem = ProblemWithFolders(context);
  if (problem.empty()) problem = held.Hold(context);
  if (problem.empty())
    problem = ProblemBeforeRecord(context, copies, package.size() + FormatUpdateRecord(*record).size());
  if (problem.empty()) problem = ProblemWithFixedNames(installDir);
  if (!problem.empty()) return problem;
  if (!WriteUpdateRecord(installDir, *record, package)) return FormatMessage1(kFolderNotWritable, installDir);
  problem = ProblemWritingGroupFolders(context);
  if (!problem.empty()) RemoveUpdateRecord(installDir);
  return problem;
}

// A resumed update that cannot be finished: the record goes, so that no start
// tries it again, the user is told once what is wrong, and the window offers
// Update, which downloads the update again.
void GiveUpInterruptedUpdate(const UpdateContext& context, FrontEnd& frontEnd, const AnsiString& reason) {
  RemoveUpdateRecord(context.InstallDir);
  RemoveInstallLeftovers(context.InstallDir);
  frontEnd.ShowStatus("", Repaint::kWhenNext);
  frontEnd.ShowMainWindow(true);
  frontEnd.Tell(Notice::kResumeImpossible, FormatMessage1(kResumeImpossible, reason), kCaptionWarning);
  frontEnd.Offer(Command::kLaunch, false);
  frontEnd.Offer(Command::kClose, true);
  frontEnd.Offer(Command::kUpdate, true);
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

void TellDamagedPackage(FrontEnd& frontEnd) {
  frontEnd.Tell(Notice::kPackageDamaged, kPackageDamaged, kCaptionWarning);
  frontEnd.CloseMainWindow();
}

bool InstallPackage(UpdateContext& context, FrontEnd& frontEnd, bool resuming) {
  const std::string previousDir = Files().getCurrentDir();
  Files().setCurrentDir(context.TempDir);
  context.SeedGroupLists();
  // Declared first, so that it goes last: the copies in it are deleted first.
  const WorkFolder workFolder(context.TempDir, kWorkFolderPrefix);
  TempCopies copies(workFolder.Path());
  if (!workFolder.Made() || !UnpackPackage(context, frontEnd, copies)) {
    // A damaged package is caught before the installation folder is touched.
    context.PackageStream.reset();
    Files().setCurrentDir(previousDir);
    if (resuming) {
      GiveUpInterruptedUpdate(context, frontEnd, kKeptPackageDamaged);
      return false;
    }
    TellDamagedPackage(frontEnd);
    return true;
  }

  HeldInstallationFolders held;
  AnsiString problem = resuming ? ProblemWithFolders(context) : PrepareUpdate(context, copies, held);
  if (resuming && problem.empty()) problem = held.Hold(context);
  context.PackageStream.reset();
  if (!problem.empty()) {
    copies.ReleaseAll();
    Files().setCurrentDir(previousDir);
    if (resuming) {
      GiveUpInterruptedUpdate(context, frontEnd, problem);
      return false;
    }
    frontEnd.Tell(Notice::kCannotUpdate, problem, kCaptionWarning);
    frontEnd.CloseMainWindow();
    return true;
  }

  const ReplacementResult result = ReplaceProductFiles(context, frontEnd, copies);
  Files().setCurrentDir(previousDir);
  if (result.givenUp) {
    // No one closed the running product: nothing was changed but the record,
    // which goes, unless it is an earlier update's, which the next start
    // tries to finish again.
    if (!resuming) RemoveUpdateRecord(context.InstallDir);
    frontEnd.CloseMainWindow();
    return true;
  }
  if (!result.complete) {
    if (resuming) {
      GiveUpInterruptedUpdate(context, frontEnd, FormatMessage1(kFileNotInstalled, result.firstMissing));
      return false;
    }
    // Nothing is lost: the record and the kept package have the next start
    // finish the update.
    frontEnd.Tell(Notice::kUpdateFailed, kUpdateFailed, kCaptionWarning);
    frontEnd.CloseMainWindow();
    return true;
  }
  WriteUpdateSettings(context, frontEnd, resuming);
  return true;
}

bool FinishInterruptedUpdate(UpdateContext& context, FrontEnd& frontEnd) {
  const AnsiString& installDir = context.InstallDir;
  if (installDir.empty()) return false;
  // What runs stopped by a crash left in TEMP goes first: the kept package
  // has everything a copy there held.
  WorkFolder::RemoveLeftovers(context.TempDir, kWorkFolderPrefix);
  switch (Files().nameKind(UpdateRecordPath(installDir))) {
    case NameKind::kNothing:
      // A package whose record was removed when the update was finished, or
      // one stopped while it was being written, before the record.
      if (KeptPackageExists(installDir)) RemoveUpdateRecord(installDir);
      RemoveInstallLeftovers(installDir);
      return false;
    case NameKind::kFolder:
    case NameKind::kUnknown:
      // No record of this updater's: removed where it can be; where it
      // cannot, the next update says what stands in its way.
      Files().removeName(UpdateRecordPath(installDir));
      return false;
    case NameKind::kFile:
    case NameKind::kLinkedFile:
    case NameKind::kLink:
      break;  // examined as a record, and never followed
  }
  InterruptedUpdate found = ExamineInterruptedUpdate(context);
  if (found.verdict == RecordVerdict::kStale) {
    RemoveUpdateRecord(installDir);
    RemoveInstallLeftovers(installDir);
    return false;
  }
  if (found.verdict != RecordVerdict::kResumable) {
    GiveUpInterruptedUpdate(context, frontEnd, WhyNotResumable(found.verdict));
    return false;
  }

  context.LatestVersion = found.record.version;
  context.PackageSigned = CurrentUpdateKey().required;
  context.SignedPackage = found.signedPackage;
  context.StatementSerial = context.PackageSigned ? found.record.serial : 0;
  context.AcceptedStatement = context.PackageSigned ? found.record.statement : AnsiString();
  context.PackageStream = std::make_unique<TMemoryStream>();
  context.PackageStream->Write(found.package.data(), found.package.size());
  found.package.clear();

  // The window as an update leaves it after the download.
  frontEnd.Offer(Command::kClose, false);
  frontEnd.Offer(Command::kUpdate, false);
  frontEnd.ShowMainWindow(true);
  RemoveInstallLeftovers(installDir);
  if (!InstallPackage(context, frontEnd, true)) return false;
  frontEnd.Offer(Command::kLaunch, true);
  frontEnd.Offer(Command::kClose, true);
  return true;
}
