#include "install/installation.h"

#include <optional>
#include <string>

#include "install/file_replacement.h"
#include "install/install_checks.h"
#include "install/settings_writer.h"
#include "install/update_record.h"
#include "install/work_folder.h"
#include "package/unpack_package.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "texts.h"

namespace {

std::string_view PackageBytes(const UpdateContext& context) {
  if (!context.PackageStream) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(context.PackageStream->Memory()),
                          context.PackageStream->Size());
}

// The record of this update: what the next start needs to check and finish it.
std::optional<UpdateRecord> RecordOfThisUpdate(const UpdateContext& context, std::string_view package) {
  const AcceptedRelease& release = context.release;
  UpdateRecord record;
  record.version = release.LatestVersion;
  record.serial = release.PackageSigned ? release.StatementSerial : 0;
  record.legacyOs = context.startup.LegacyOs;
  record.tempDir = context.startup.TempDir;
  record.digestKind = StrongestDigest();
  record.packageSize = package.size();
  record.statement = release.PackageSigned ? release.AcceptedStatement : AnsiString();
  if (!DigestOf(record.digestKind, package, &record.packageDigest)) return std::nullopt;
  return record;
}

// The current folder is TEMP while the package is decoded and its files
// installed, and what it was again once they are, whichever way.
class InTempFolder {
 public:
  explicit InTempFolder(const AnsiString& temp) : previous_(Files().getCurrentDir()) { Files().setCurrentDir(temp); }
  ~InTempFolder() { Leave(); }
  InTempFolder(const InTempFolder&) = delete;
  InTempFolder& operator=(const InTempFolder&) = delete;

  void Leave() {
    if (left_) return;
    left_ = true;
    Files().setCurrentDir(previous_);
  }

 private:
  std::string previous_;
  bool left_ = false;
};

class Installation {
 public:
  Installation(UpdateContext& context, StepObserver& observer, PackageOrigin origin)
      : context_(context), observer_(observer), origin_(origin) {}

  InstallResult Run();

 private:
  bool Resuming() const { return origin_ == PackageOrigin::kInterruptedUpdate; }
  AnsiString Check(const TempCopies& copies, HeldInstallationFolders& held);
  AnsiString KeepPackageAndWriteRecord();

  // A downloaded update's record, made before the checks.
  std::optional<UpdateRecord> record_;
  InstallResult Ended(InstallOutcome outcome, const AnsiString& reason = AnsiString());

  UpdateContext& context_;
  StepObserver& observer_;
  const PackageOrigin origin_;
};

// What can be checked before anything changes. A resumed update's record
// exists already, and with it the proof that the installation folder takes
// files; its room was checked when it was written.
AnsiString Installation::Check(const TempCopies& copies, HeldInstallationFolders& held) {
  const std::string_view package = PackageBytes(context_);
  if (!Resuming()) {
    record_ = RecordOfThisUpdate(context_, package);
    if (!record_) return kPackageDamaged;  // a package that cannot be checked later is as good as none
  }
  AnsiString problem = ProblemWithFolders(context_);
  if (problem.empty()) problem = held.Hold(context_);
  if (Resuming() || !problem.empty()) return problem;
  problem = ProblemWithRoomOrRights(context_, copies, package.size() + FormatUpdateRecord(*record_).size());
  if (problem.empty()) problem = ProblemWithFixedNames(context_.startup.InstallDir);
  return problem;
}

// The kept package and the record that let the next start finish what this
// run may not, then the proof that the group folders take files.
AnsiString Installation::KeepPackageAndWriteRecord() {
  const AnsiString& installDir = context_.startup.InstallDir;
  if (!WriteUpdateRecord(installDir, *record_, PackageBytes(context_))) return FormatMessage1(kFolderNotWritable, installDir);
  const AnsiString problem = ProblemWritingGroupFolders(context_);
  if (!problem.empty()) RemoveUpdateRecord(installDir);
  return problem;
}

// An interrupted update that cannot be finished goes with its record, so
// that no start tries it again.
InstallResult Installation::Ended(InstallOutcome outcome, const AnsiString& reason) {
  const bool givenUp = outcome != InstallOutcome::kInstalled && outcome != InstallOutcome::kProductNotClosed;
  if (Resuming() && givenUp) {
    RemoveUpdateRecord(context_.startup.InstallDir);
    if (outcome != InstallOutcome::kSettingsRefused) RemoveInstallLeftovers(context_.startup.InstallDir);
  }
  return InstallResult{outcome, reason};
}

InstallResult Installation::Run() {
  InTempFolder inTemp(context_.startup.TempDir);
  context_.groups.Seed();
  // Declared first, so that it goes last: the copies in it are deleted first.
  const WorkFolder workFolder(context_.startup.TempDir, kRunFolderPrefix);
  TempCopies copies(workFolder.Path());

  // Decoding: a damaged package is caught before the installation folder is touched.
  if (!workFolder.Made() || !UnpackPackage(context_, observer_, copies)) {
    context_.PackageStream.reset();
    inTemp.Leave();
    return Ended(InstallOutcome::kPackageDamaged, Resuming() ? kKeptPackageDamaged : kPackageDamaged);
  }

  // Checks, then the record: nothing of the installation has changed yet.
  // The folders are held until the update ends, and let go before the
  // copies' folder goes.
  HeldInstallationFolders held;
  AnsiString problem = Check(copies, held);
  if (problem.empty() && !Resuming()) problem = KeepPackageAndWriteRecord();
  context_.PackageStream.reset();
  if (!problem.empty()) {
    copies.ReleaseAll();
    inTemp.Leave();
    return Ended(InstallOutcome::kCannotUpdate, problem);
  }

  // Replacing the product's files.
  const ReplacementResult replaced = ReplaceProductFiles(context_, observer_, copies);
  inTemp.Leave();
  if (replaced.givenUp) {
    // Nothing was changed but the record, which goes, unless it is an
    // earlier update's, which the next start tries to finish again.
    if (!Resuming()) RemoveUpdateRecord(context_.startup.InstallDir);
    return Ended(InstallOutcome::kProductNotClosed);
  }
  if (!replaced.complete) {
    // A downloaded update's record and kept package have the next start finish it.
    return Ended(InstallOutcome::kFileNotInstalled, FormatMessage1(kFileNotInstalled, replaced.firstMissing));
  }

  // The settings, then the record goes: the registry names the new version,
  // and the kept package is no longer needed. A refused write leaves the
  // record for the next start, once.
  const AnsiString refused = WriteUpdateSettings(context_);
  if (!refused.empty()) return Ended(InstallOutcome::kSettingsRefused, refused);
  RemoveUpdateRecord(context_.startup.InstallDir);
  context_.UpdateDone = true;
  return Ended(InstallOutcome::kInstalled);
}

}  // namespace

InstallResult InstallRelease(UpdateContext& context, StepObserver& observer, PackageOrigin origin) {
  return Installation(context, observer, origin).Run();
}
