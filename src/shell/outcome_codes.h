// The exit codes of the unattended mode: every way a run can end, one code
// each, so that a scheduled task or a deployment tool can act on the
// outcome without reading the log. Grouped by tens: 0 and 10s what went as
// it should, 20s the installation or its settings, 30s the network and the
// server, 40s the update itself, 50s a person's part. The README tables
// them; a code never changes its meaning. They are the vocabulary of the
// outcome report too, and the update's outcomes are given their codes here
// alone, for the report and the unattended mode both.
#pragma once

#include <cstdint>

#include "install/installation.h"

enum class ExitCode : int {
  kUpToDate = 0,                  // nothing to do: the installed version is the latest
  kBadSwitch = 2,                 // the command line is no run of the unattended mode
  kLogNotWritable = 3,            // the log cannot be written: nothing was done
  kUpdateDue = 10,                // /check: a newer version is on the server
  kInstalledLegacy = 11,          // an update was installed on a legacy system
  kInstalledLater = 12,           // an update was installed on a later system; the companion updater started
  kInstalledHandOffFailed = 13,   // installed on a later system; the companion updater could not be started
  kNotInstalled = 20,             // no installation in the registry
  kRefusedNotRegistered = 21,     // the server refuses: the installation is not registered
  kRefusedAlreadyInstalled = 22,  // the server refuses: installed already
  kSettingUnreadable = 23,        // a registry value read at start has the wrong type or form
  kNetworkError = 30,             // neither the prepared target nor the server could be reached
  kServerFault = 31,              // a reply the updater cannot use or does not trust
  kProxySignInRequired = 32,      // the proxy asked for sign-in and the server could not be reached directly
  kPackageDamaged = 40,           // the package is not the one the maker signed, or cannot be decoded
  kCannotUpdate = 41,             // folders, room or registry rights stop the update before anything changes
  kUpdateFailed = 42,             // a file could not be installed: the next /update finishes the update
  kRegistryRefused = 43,          // the registry refused the update's settings
  kInterruptedUpdateGivenUp = 44, // the last, interrupted update could not be finished and was removed
  kUndone = 45,                   // the last update could not be finished and was undone: the old version is intact
  kUndoUnfinished = 46,           // the undo could not put a file back: the next start tries again
  kProductRunning = 50,           // the product was not closed within the wait: nothing changed
  kUnexpectedError = 60,          // an error no step handles (its message is in the log)
};

// The companion updater at the end of a run.
enum class HandOff : uint8_t {
  kNone,        // no update on a later system: nothing to hand over
  kStarted,
  kNotStarted,  // the system could not start it
};

// An installed update, by what became of the companion updater.
constexpr ExitCode InstalledCode(HandOff handOff) {
  switch (handOff) {
    case HandOff::kNone:
      return ExitCode::kInstalledLegacy;
    case HandOff::kStarted:
      return ExitCode::kInstalledLater;
    case HandOff::kNotStarted:
      return ExitCode::kInstalledHandOffFailed;
  }
  return ExitCode::kUnexpectedError;
}

// The outcome of an installation. An interrupted update that fails is undone
// where it kept what it replaced, else given up (its record removed),
// whatever stopped it; the registry's refusal and a product no one closed
// keep their own codes either way.
constexpr ExitCode InstallCode(InstallOutcome outcome, PackageOrigin origin, HandOff handOff) {
  const bool resumed = origin == PackageOrigin::kInterruptedUpdate;
  switch (outcome) {
    case InstallOutcome::kInstalled:
      return InstalledCode(handOff);
    case InstallOutcome::kProductNotClosed:
      return ExitCode::kProductRunning;
    case InstallOutcome::kSettingsRefused:
      return ExitCode::kRegistryRefused;
    case InstallOutcome::kPackageDamaged:
      return resumed ? ExitCode::kInterruptedUpdateGivenUp : ExitCode::kPackageDamaged;
    case InstallOutcome::kCannotUpdate:
      return resumed ? ExitCode::kInterruptedUpdateGivenUp : ExitCode::kCannotUpdate;
    case InstallOutcome::kFileNotInstalled:
      return resumed ? ExitCode::kInterruptedUpdateGivenUp : ExitCode::kUpdateFailed;
    case InstallOutcome::kUndone:
      return ExitCode::kUndone;
    case InstallOutcome::kUndoUnfinished:
      return ExitCode::kUndoUnfinished;
  }
  return ExitCode::kUnexpectedError;
}
