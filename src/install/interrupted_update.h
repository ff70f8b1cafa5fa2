// Whether the record of an interrupted update may be acted on. Anyone who
// may create files beside the installation can write a record and a package,
// so a record is believed only as far as it can be checked:
//   - it was written for this run's TEMP folder and this system's group;
//   - its version could be recorded (no control bytes);
//   - where the updater carries the maker's key, the statement in it is
//     signed by that key for this product and package, and names the
//     record's version and serial;
//   - the kept package is exactly the one the record names and, with a key,
//     the one the statement signed;
//   - the registry does not name its release already (version, and with the
//     maker's key the serial of that key): a record of a release the registry
//     names is of an update that was finished, and goes;
//   - with the maker's key, its serial is not below the installed update's,
//     as the version check would hold it.
// A statement that has expired since the record was written may still finish
// the update it began, never begin one: where the installation shows nothing
// of it (its main executable is still another than the package's), the
// record is refused as planted (InstallRelease).
// Every other record is finished from its kept package, whatever its
// version and serial are beside the installed ones: an update half
// installed is never dropped for being "older".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/update_statement.h"
#include "context/update_context.h"
#include "install/update_record.h"

enum class RecordVerdict {
  kResumable,
  kAlreadyInstalled,  // the registry names the record's release: the update was finished
  kSuperseded,        // its serial is below the installed update's: a later update was finished
  kUntrusted,       // not a record this updater wrote for this installation
  kPackageMissing,  // the kept package is gone
  kPackageDamaged,  // the kept package is not the one the record names
};

struct InterruptedUpdate {
  RecordVerdict verdict = RecordVerdict::kUntrusted;
  UpdateRecord record;
  PackageClaim signedPackage;  // with the maker's key: what the statement signed
  bool statementExpired = false;  // with the maker's key: it has expired since
  std::unique_ptr<HeldPackage> package;  // kResumable: the kept package, checked, held and mapped
};

// What start-up found of an interrupted update.
enum class InterruptedUpdateFound : uint8_t {
  kNone,           // none, or nothing left of one that is worth finishing
  kNotResumable,   // a record that cannot be finished: removed, reason says why
  kResumable,      // release and package hold what is to be installed
  kUndone,         // a record that cannot be finished, or an undo a stop interrupted: undone, reason says why
  kUndoUnfinished, // the undo could not put a file back: reason names it, the next start tries again
};

struct InterruptedUpdateToFinish {
  InterruptedUpdateFound found = InterruptedUpdateFound::kNone;
  AnsiString reason;        // kNotResumable, kUndone, kUndoUnfinished, in the program's words (CP932)
  AnsiString version;       // the record's release, where it could be read
  AcceptedRelease release;  // kResumable: as the version check accepted it then
  std::unique_ptr<HeldPackage> package;  // kResumable: the kept package, checked, held and mapped
};

// At start, before anything else: what stopped runs left in TEMP and beside
// the installation is cleaned up; an undo a stop interrupted is finished; a
// record of a release the registry names (or one a later finished update
// replaced) is removed with its kept files and nothing installed; one that
// cannot be finished is undone where its update kept files, else removed;
// and one that holds is handed back with its release and package.
InterruptedUpdateToFinish LookForInterruptedUpdate(const UpdateContext& context);

// Examines the record on the disk against what start-up found (InstallDir,
// TempDir, LegacyOs, DownloadPath, InstalledVersion) and the serial of the
// installed update. Changes nothing in the context.
InterruptedUpdate ExamineInterruptedUpdate(const UpdateContext& context);
