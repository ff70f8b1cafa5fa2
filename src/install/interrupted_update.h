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
//   - it is newer than what the registry holds: a record that would take the
//     installation back is stale.
#pragma once

#include <cstdint>
#include <string>

#include "client/update_statement.h"
#include "context/update_context.h"
#include "install/update_record.h"

enum class RecordVerdict {
  kResumable,
  kStale,           // the installation is as new or newer: nothing to finish
  kUntrusted,       // not a record this updater wrote for this installation
  kPackageMissing,  // the kept package is gone
  kPackageDamaged,  // the kept package is not the one the record names
};

struct InterruptedUpdate {
  RecordVerdict verdict = RecordVerdict::kUntrusted;
  UpdateRecord record;
  PackageClaim signedPackage;  // with the maker's key: what the statement signed
  std::string package;         // kResumable: the kept package, checked
};

// What start-up found of an interrupted update.
enum class InterruptedUpdateFound : uint8_t {
  kNone,           // none, or nothing left of one that is worth finishing
  kNotResumable,   // a record that cannot be finished: removed, reason says why
  kResumable,      // release and package hold what is to be installed
};

struct InterruptedUpdateToFinish {
  InterruptedUpdateFound found = InterruptedUpdateFound::kNone;
  AnsiString reason;        // kNotResumable, in the program's words (CP932)
  AcceptedRelease release;  // kResumable: as the version check accepted it then
  std::string package;      // kResumable: the kept package, checked
};

// At start, before anything else: what stopped runs left in TEMP and beside
// the installation is cleaned up, a record that is stale is removed with
// nothing installed, one that cannot be finished is removed, and one that
// holds is handed back with its release and package.
InterruptedUpdateToFinish LookForInterruptedUpdate(const UpdateContext& context);

// Examines the record on the disk against what start-up found (InstallDir,
// TempDir, LegacyOs, DownloadPath, InstalledVersion) and the serial of the
// installed update. Changes nothing in the context.
InterruptedUpdate ExamineInterruptedUpdate(const UpdateContext& context);

// True when version a is older than b, both read as numbers separated by
// dots ("1.9" before "1.10"); false when either is not of that form.
bool VersionOlder(const AnsiString& a, const AnsiString& b);
