#include "install/installation.h"

#include <optional>
#include <string>

#include "config/update_key.h"
#include "install/file_replacement.h"
#include "install/install_checks.h"
#include "install/interrupted_update.h"
#include "install/settings_writer.h"
#include "install/update_record.h"
#include "package/unit2.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "shell/run_state.h"
#include "shell/unit1.h"
#include "texts.h"

namespace {

std::string_view PackageBytes() {
  if (!PackageStream) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(PackageStream->Memory()), PackageStream->Size());
}

void ReleasePackage() {
  delete PackageStream;
  PackageStream = nullptr;
}

// The record of this update: what the next start needs to check and finish it.
std::optional<UpdateRecord> RecordOfThisUpdate(std::string_view package) {
  UpdateRecord record;
  record.version = LatestVersion;
  record.serial = PackageSigned ? StatementSerial : 0;
  record.legacyOs = LegacyOs;
  record.tempDir = TempDir;
  record.digestKind = StrongestDigest();
  record.packageSize = package.size();
  record.statement = PackageSigned ? AcceptedStatement : AnsiString();
  if (!DigestOf(record.digestKind, package, &record.packageDigest)) return std::nullopt;
  return record;
}

// Before the installation folder is touched: what can be checked, then the
// kept package and the record that let the next start finish what this run
// may not. The message for what stops the update, or empty.
AnsiString PrepareUpdate(const TempCopies& copies) {
  const std::string_view package = PackageBytes();
  const std::optional<UpdateRecord> record = RecordOfThisUpdate(package);
  if (!record) return kPackageDamaged;  // a package that cannot be checked later is as good as none
  AnsiString problem = ProblemWithFolders(InstallDir);
  if (problem.empty()) problem = ProblemBeforeRecord(InstallDir, copies, package.size() + FormatUpdateRecord(*record).size());
  if (!problem.empty()) return problem;
  if (!WriteUpdateRecord(InstallDir, *record, package)) return FormatMessage1(kFolderNotWritable, InstallDir);
  problem = ProblemWritingGroupFolders(InstallDir);
  if (!problem.empty()) RemoveUpdateRecord(InstallDir);
  return problem;
}

// A resumed update that cannot be finished: the record goes, so that no start
// tries it again, the user is told once what is wrong, and the window offers
// Update, which downloads the update again.
void GiveUpInterruptedUpdate(TForm1& form, const AnsiString& reason) {
  RemoveUpdateRecord(InstallDir);
  RemoveInstallLeftovers(InstallDir);
  form.Label1->SetCaption("");
  form.Show();
  Application->MessageBox(FormatMessage1(kResumeImpossible, reason), kCaptionWarning, MB_OK);
  form.Button1->SetVisible(false);
  form.Button2->SetVisible(true);
  form.Button3->SetVisible(true);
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

bool InstallPackage(TForm1& form, bool resuming) {
  const std::string previousDir = Files().getCurrentDir();
  Files().setCurrentDir(TempDir);
  SeedGroupLists();
  TempCopies copies(TempDir);
  if (!Form2->UnpackPackage(copies)) {
    // A damaged package is caught before the installation folder is touched.
    ReleasePackage();
    Files().setCurrentDir(previousDir);
    if (resuming) {
      GiveUpInterruptedUpdate(form, kKeptPackageDamaged);
      return false;
    }
    form.ShowDamagedPackage();
    return true;
  }

  const AnsiString problem = resuming ? ProblemWithFolders(InstallDir) : PrepareUpdate(copies);
  ReleasePackage();
  if (!problem.empty()) {
    copies.ReleaseAll();
    Files().setCurrentDir(previousDir);
    if (resuming) {
      GiveUpInterruptedUpdate(form, problem);
      return false;
    }
    Application->MessageBox(problem, kCaptionWarning, MB_OK);
    form.Close();
    return true;
  }

  const ReplacementResult result = ReplaceProductFiles(form, copies);
  Files().setCurrentDir(previousDir);
  if (!result.complete) {
    if (resuming) {
      GiveUpInterruptedUpdate(form, FormatMessage1(kFileNotInstalled, result.firstMissing));
      return false;
    }
    // Nothing is lost: the record and the kept package have the next start
    // finish the update.
    Application->MessageBox(kUpdateFailed, kCaptionWarning, MB_OK);
    form.Close();
    return true;
  }
  WriteUpdateSettings(form, resuming);
  return true;
}

bool FinishInterruptedUpdate(TForm1& form) {
  if (InstallDir.empty()) return false;
  if (!UpdateRecordExists(InstallDir)) {
    // A package whose record was removed when the update was finished.
    if (KeptPackageExists(InstallDir)) RemoveUpdateRecord(InstallDir);
    return false;
  }
  InterruptedUpdate found = ExamineInterruptedUpdate();
  if (found.verdict == RecordVerdict::kStale) {
    RemoveUpdateRecord(InstallDir);
    RemoveInstallLeftovers(InstallDir);
    return false;
  }
  if (found.verdict != RecordVerdict::kResumable) {
    GiveUpInterruptedUpdate(form, WhyNotResumable(found.verdict));
    return false;
  }

  LatestVersion = found.record.version;
  PackageSigned = CurrentUpdateKey().required;
  SignedPackage = found.signedPackage;
  StatementSerial = PackageSigned ? found.record.serial : 0;
  AcceptedStatement = PackageSigned ? found.record.statement : AnsiString();
  delete PackageStream;
  PackageStream = new TMemoryStream;
  PackageStream->Write(found.package.data(), found.package.size());
  found.package.clear();

  // The window as an update leaves it after the download.
  form.Button2->SetVisible(false);
  form.Button3->SetVisible(false);
  form.Show();
  RemoveInstallLeftovers(InstallDir);
  if (!InstallPackage(form, true)) return false;
  form.Button1->SetVisible(true);
  form.Button2->SetVisible(true);
  return true;
}
