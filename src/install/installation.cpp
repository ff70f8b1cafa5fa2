#include "install/installation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "install/file_replacement.h"
#include "install/install_checks.h"
#include "install/kept_files.h"
#include "install/settings_writer.h"
#include "install/update_destinations.h"
#include "install/update_record.h"
#include "install/update_undo.h"
#include "install/work_folder.h"
#include "package/unpack_package.h"
#include "context/package_layout.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "texts.h"

namespace {

// The view of the package's file: the record's digest and its kept copy
// are made from the very bytes the decoder read.
std::string_view PackageBytes(const UpdateContext& context) {
  return context.Package ? context.Package->Bytes() : std::string_view();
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
  AnsiString PrepareResumedUpdate(HeldInstallationFolders& held);
  // A downloaded update stopped before its first change: the record, the
  // kept folder and the folders made for them go, and nothing is changed.
  void WithdrawRecord(HeldInstallationFolders& held);

  InstallResult Ended(InstallOutcome outcome, const AnsiString& reason = AnsiString());
  // A resumed update that cannot be finished: undone where it kept what it
  // replaced, else given up as an update of an earlier updater was.
  InstallResult FinishedOrUndone(InstallOutcome outcome, const AnsiString& reason, HeldInstallationFolders* held);

  // A downloaded update's record and keep list, made before the checks end.
  std::optional<UpdateRecord> record_;
  KeepList list_;
  std::unique_ptr<KeptFolder> kept_;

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
  // What the update will replace, read now: a file that cannot be kept
  // could not be put back.
  AnsiString unreadable;
  if (!MakeKeepList(context_, held.Missing(), StrongestDigest(), &list_, &unreadable))
    return FormatMessage1(kFileNotKept, unreadable);
  uint64_t mainSize = 0;
  Files().fileSize(context_.startup.InstallDir + "\\" + AnsiString(kMainExecutable), &mainSize);
  const uint64_t keptFolderName = 128;  // the record's line naming the kept folder, in hex
  problem = ProblemWithRoomOrRights(context_, copies,
                                    package.size() + FormatUpdateRecord(*record_).size() + keptFolderName +
                                        FormatKeepList(list_).size() + mainSize);
  if (problem.empty()) problem = ProblemWithFixedNames(context_.startup.InstallDir);
  return problem;
}

// The kept folder, the kept package and the record that names the folder,
// the keep list, and only then the group folders made where missing and the
// proof that they take files: the first change to the installation comes
// after all of them. Where any fails, what was made goes again.
AnsiString Installation::KeepPackageAndWriteRecord(HeldInstallationFolders& held) {
  const AnsiString& installDir = context_.startup.InstallDir;
  kept_ = KeptFolder::Make(installDir);
  if (!kept_) return FormatMessage1(kFolderNotWritable, installDir);
  record_->keptFolder = kept_->Name();
  if (!WriteUpdateRecord(installDir, *record_, PackageBytes(context_)) || !kept_->WriteList(list_)) {
    WithdrawRecord(held);
    return FormatMessage1(kFolderNotWritable, installDir);
  }
  AnsiString problem = held.MakeMissingGroupFolders(Texts());
  if (problem.empty()) problem = ProblemWritingGroupFolders(context_, Texts());
  if (!problem.empty()) WithdrawRecord(held);
  return problem;
}

void Installation::WithdrawRecord(HeldInstallationFolders& held) {
  held.RemoveMadeFolders();
  RemoveUpdateRecord(context_.startup.InstallDir);
  if (kept_) kept_->Remove();
  kept_.reset();
}

// A resumed update's record exists and names its kept folder. A folder
// without a whole list was made by a run stopped before its first change:
// the list is made now, from the installation as it still is. Then the
// missing group folders are made, and are the record's to finish.
AnsiString Installation::PrepareResumedUpdate(HeldInstallationFolders& held) {
  if (kept_ && !kept_->List()) {
    AnsiString unreadable;
    if (!MakeKeepList(context_, held.Missing(), StrongestDigest(), &list_, &unreadable) || !kept_->WriteList(list_))
      return unreadable.empty() ? FormatMessage1(kResumeFolderNotWritable, context_.startup.InstallDir)
                                : FormatMessage1(kResumeFileNotKept, unreadable);
  }
  return held.MakeMissingGroupFolders(Texts());
}

// An interrupted update that cannot be finished goes with its record, so
// that no start tries it again.
InstallResult Installation::Ended(InstallOutcome outcome, const AnsiString& reason) {
  const bool givenUp = outcome != InstallOutcome::kInstalled && outcome != InstallOutcome::kProductNotClosed;
  if (Resuming() && givenUp) {
    RemoveUpdateRecord(context_.startup.InstallDir);
    if (kept_) kept_->Remove();
    if (outcome != InstallOutcome::kSettingsRefused) RemoveInstallLeftovers(context_.startup.InstallDir);
  }
  return InstallResult{outcome, reason};
}

InstallResult Installation::FinishedOrUndone(InstallOutcome outcome, const AnsiString& reason,
                                             HeldInstallationFolders* held) {
  if (!Resuming()) return Ended(outcome, reason);
  if (!kept_) return Ended(outcome, reason);
  const AnsiString notPutBack = UndoUpdate(context_.startup.InstallDir, *kept_, reason);
  // The folders the update made go once empty; they are held till then.
  if (held) held->RemoveMadeFolders();
  if (!notPutBack.empty()) return InstallResult{InstallOutcome::kUndoUnfinished, FormatMessage1(kFileNotRestored, notPutBack)};
  kept_.reset();
  return InstallResult{InstallOutcome::kUndone, reason};
}

InstallResult Installation::Run() {
  InTempFolder inTemp(context_.startup.TempDir);
  context_.groups.Seed();
  // Declared first, so that it goes last: the copies in it are deleted first.
  const WorkFolder workFolder(context_.startup.TempDir, kRunFolderPrefix);
  TempCopies copies(workFolder.Path());
  // A resumed update's kept folder, where its record names one.
  if (Resuming()) kept_ = KeptFolder::Open(context_.startup.InstallDir, context_.release.KeptFolderName);

  // Decoding: a damaged package is caught before the installation folder is touched.
  if (!workFolder.Made() || !UnpackPackage(context_, observer_, copies)) {
    context_.Package.reset();
    inTemp.Leave();
    if (Resuming()) return FinishedOrUndone(InstallOutcome::kPackageDamaged, kKeptPackageDamaged, nullptr);
    return Ended(InstallOutcome::kPackageDamaged, kPackageDamaged);
  }

  // A record whose statement has expired since it was written finishes an
  // update that had begun; one that had not is refused, as the version check
  // refuses an expired statement.
  if (Resuming() && context_.release.StatementExpired && !UpdateHadBegun(context_, copies)) {
    context_.Package.reset();
    copies.ReleaseAll();
    inTemp.Leave();
    return FinishedOrUndone(InstallOutcome::kCannotUpdate, kRecordUntrusted, nullptr);
  }

  // Checks, then the record and the keep list: nothing of the installation
  // has changed yet. The folders are held until the update ends, and let go
  // before the copies' folder goes. Missing group folders are made only
  // once the list is written.
  HeldInstallationFolders held;
  AnsiString problem = Check(copies, held);
  if (problem.empty()) problem = Resuming() ? PrepareResumedUpdate(held) : KeepPackageAndWriteRecord(held);
  context_.Package.reset();
  if (!problem.empty()) {
    copies.ReleaseAll();
    inTemp.Leave();
    return FinishedOrUndone(InstallOutcome::kCannotUpdate, problem, &held);
  }

  // Replacing the product's files.
  const ReplacementResult replaced = ReplaceProductFiles(context_, observer_, copies, kept_.get());
  inTemp.Leave();
  if (replaced.givenUp || !replaced.notKept.empty()) {
    // Nothing was changed but the record, the kept folder and the folders
    // made for them, which go, unless it is an earlier update's, which the
    // next start tries to finish again.
    if (!Resuming()) {
      WithdrawRecord(held);
      if (!replaced.givenUp) return Ended(InstallOutcome::kCannotUpdate, FormatMessage1(kFileNotKept, replaced.notKept));
    } else if (!replaced.givenUp) {
      return FinishedOrUndone(InstallOutcome::kFileNotInstalled, FormatMessage1(kResumeFileNotKept, replaced.notKept),
                              &held);
    }
    return Ended(InstallOutcome::kProductNotClosed);
  }
  if (!replaced.complete) {
    // A downloaded update's record and kept folder have the next start
    // finish it; a resumed one that still cannot be finished is undone.
    return FinishedOrUndone(InstallOutcome::kFileNotInstalled, FormatMessage1(kFileNotInstalled, replaced.firstMissing),
                            &held);
  }

  // The settings, then the kept files and the record go: the registry names
  // the new version, and neither is needed any longer. A refused write
  // leaves the record for the next start, once.
  const AnsiString refused = WriteUpdateSettings(context_);
  if (!refused.empty()) return Ended(InstallOutcome::kSettingsRefused, refused);
  if (kept_) kept_->Remove();
  RemoveUpdateRecord(context_.startup.InstallDir);
  context_.UpdateDone = true;
  return Ended(InstallOutcome::kInstalled);
}

}  // namespace

InstallResult InstallRelease(UpdateContext& context, StepObserver& observer, PackageOrigin origin) {
  return Installation(context, observer, origin).Run();
}
