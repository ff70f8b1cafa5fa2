// The installation of a release: from the package just downloaded, or, at
// the next start, from the package an interrupted update kept beside its
// record. Either way the run's package (a view of its file) is decoded into TEMP, and
// what is installed comes from those decoded copies alone.
#pragma once

#include <cstdint>

#include "context/step_observer.h"
#include "context/update_context.h"

// Where the package to install comes from.
enum class PackageOrigin : uint8_t {
  kDownloaded,           // this run's download: the record is written here
  kInterruptedUpdate,    // kept by an update a stop interrupted: its record exists
};

enum class InstallOutcome : uint8_t {
  kInstalled,          // the files are in place and the registry names the release
  kPackageDamaged,     // the package cannot be decoded: nothing was changed
  kCannotUpdate,       // a check before anything changed failed (reason)
  kProductNotClosed,   // no one closed the running product: nothing was changed
  kFileNotInstalled,   // a file is not in place (reason)
  kSettingsRefused,    // the registry refused a value (reason: its message)
  kUndone,             // an interrupted update that could not be finished was undone (reason: why)
  kUndoUnfinished,     // the undo could not put a file back (reason); the next start tries again
};

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::kInstalled;
  AnsiString reason;  // in the program's words (CP932)
};

// Decodes the package, checks that the update can be carried through, keeps
// the package, writes the record and the list of what the update will
// change (a downloaded package), replaces the product's files, keeping each
// one it removes, records the release in the registry and removes the kept
// files and the record. A downloaded update whose files are not all in
// place keeps its record for the next start, which tries once more; an
// interrupted update that still cannot be finished is undone (kUndone):
// the kept files go back, the files it added go, the registry names the old
// version still. Its record is removed on every outcome but a running
// product no one closed and an undo that could not put everything back,
// so that no start meets the same failure for ever: Update downloads the
// release again. An
// interrupted update whose statement has expired since is finished only
// where it had begun (the main executable gone, or the package's already);
// otherwise nothing of it is installed (kCannotUpdate, the record is not
// right). Nothing of the installation changes before the record is written:
// group folders missing are made after it, and go again with it when the
// update stops before its first file.
InstallResult InstallRelease(UpdateContext& context, StepObserver& observer, PackageOrigin origin);
