#include "install/installation.h"

#include <algorithm>
#include <optional>
#include <string>

#include "install/file_replacement.h"
#include "install/install_checks.h"
#include "install/settings_writer.h"
#include "install/update_record.h"
#include "install/work_folder.h"
#include "package/unpack_package.h"
#include "context/package_layout.h"
#include "platform/crypto.h"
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

// Whether an update of this package had changed the installation: its first
// change removes the old main executable, so one that is gone, or is the
// package's own already, shows the update under way. A main executable
// other than the package's shows that nothing of the update was installed.
bool UpdateHadBegun(const UpdateContext& context, const TempCopies& copies) {
  const AnsiString mainExe = context.startup.InstallDir + "\\" + AnsiString(kMainExecutable);
  if (Files().nameKind(mainExe) == NameKind::kNothing) return true;
  const TempCopies::Copy* copy = copies.Find(AnsiString(kMainExecutable));
  if (!copy) return false;
  uint64_t size = 0;
  HeldFile* file = Files().openPlainFile(mainExe, copy->size, &size);
  if (!file) return false;
  TDigest digest(copies.DigestKindOfCopies());
  bool ok = size == copy->size;
  for (uint64_t at = 0; ok && at < size;) {
    std::string piece;
    ok = Files().readFromFile(file, at, static_cast<size_t>(std::min<uint64_t>(size - at, 1 << 20)), &piece) &&
         !piece.empty();
    digest.Add(piece.data(), piece.size());
    at += piece.size();
  }
  Files().closeFile(file);
  std::vector<uint8_t> installed;
  return ok && digest.Finish(&installed) && installed == copy->digest;
}

class Installation {
 public:
  Installation(UpdateContext& context, StepObserver& observer, PackageOrigin origin)
      : context_(context), observer_(observer), origin_(origin) {}

  InstallResult Run();

 private:
  bool Resuming() const { return origin_ == PackageOrigin::kInterruptedUpdate; }
  // A resumed update is told in the resume box, which names no button.
  FolderTexts Texts() const { return Resuming() ? ResumeFolderTexts() : RefusalFolderTexts(); }
  AnsiString Check(const TempCopies& copies, HeldInstallationFolders& held);
  AnsiString KeepPackageAndWriteRecord(HeldInstallationFolders& held);
  AnsiString MakeFoldersOfResumedUpdate(HeldInstallationFolders& held);

  // A downloaded update's record, made before the checks.
  std::optional<UpdateRecord> record_;
  InstallResult Ended(InstallOutcome outcome, const AnsiString& reason = AnsiString());

  UpdateContext& context_;
  StepObserver& observer_;
  const PackageOrigin origin_;
};

// What can be checked before anything changes; nothing is changed here but
// what had the fixed names of the record and the kept package. A resumed
// update's record exists already, and with it the proof that the
// installation folder takes files; its room was checked when it was written.
AnsiString Installation::Check(const TempCopies& copies, HeldInstallationFolders& held) {
  const std::string_view package = PackageBytes(context_);
  if (!Resuming()) {
    record_ = RecordOfThisUpdate(context_, package);
    if (!record_) return kPackageDamaged;  // a package that cannot be checked later is as good as none
  }
  AnsiString problem = ProblemWithFolders(context_, Texts());
  if (problem.empty()) problem = held.Hold(context_, Texts());
  if (Resuming() || !problem.empty()) return problem;
  problem = ProblemWithRoomOrRights(context_, copies, package.size() + FormatUpdateRecord(*record_).size());
  if (problem.empty()) problem = ProblemWithFixedNames(context_.startup.InstallDir);
  return problem;
}

// The kept package and the record that let the next start finish what this
// run may not, then the group folders made where missing and the proof that
// they take files. Where that fails, what was made goes again.
AnsiString Installation::KeepPackageAndWriteRecord(HeldInstallationFolders& held) {
  const AnsiString& installDir = context_.startup.InstallDir;
  if (!WriteUpdateRecord(installDir, *record_, PackageBytes(context_))) return FormatMessage1(kFolderNotWritable, installDir);
  AnsiString problem = held.MakeMissingGroupFolders(Texts());
  if (problem.empty()) problem = ProblemWritingGroupFolders(context_, Texts());
  if (!problem.empty()) {
    held.RemoveMadeFolders();
    RemoveUpdateRecord(installDir);
  }
  return problem;
}

// A resumed update's record exists: the missing group folders are made
// right away, and are the record's to finish.
AnsiString Installation::MakeFoldersOfResumedUpdate(HeldInstallationFolders& held) {
  return held.MakeMissingGroupFolders(Texts());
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

  // A record whose statement has expired since it was written finishes an
  // update that had begun; one that had not is refused, as the version check
  // refuses an expired statement.
  if (Resuming() && context_.release.StatementExpired && !UpdateHadBegun(context_, copies)) {
    context_.PackageStream.reset();
    copies.ReleaseAll();
    inTemp.Leave();
    return Ended(InstallOutcome::kCannotUpdate, kRecordUntrusted);
  }

  // Checks, then the record: nothing of the installation has changed yet.
  // The folders are held until the update ends, and let go before the
  // copies' folder goes. Missing group folders are made only once the
  // record is written.
  HeldInstallationFolders held;
  AnsiString problem = Check(copies, held);
  if (problem.empty()) problem = Resuming() ? MakeFoldersOfResumedUpdate(held) : KeepPackageAndWriteRecord(held);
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
    // Nothing was changed but the record and the folders made for it, which
    // go, unless it is an earlier update's, which the next start tries to
    // finish again.
    if (!Resuming()) {
      held.RemoveMadeFolders();
      RemoveUpdateRecord(context_.startup.InstallDir);
    }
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
