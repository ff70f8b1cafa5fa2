// The exit codes of the unattended mode: every way a run can end, one code
// each, so that a scheduled task or a deployment tool can act on the
// outcome without reading the log. Grouped by tens: 0 and 10s what went as
// it should, 20s the installation or its settings, 30s the network and the
// server, 40s the update itself, 50s a person's part. The README tables
// them; a code never changes its meaning.
#pragma once

#include "shell/front_end.h"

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
  kProductRunning = 50,           // the product was not closed within the wait: nothing changed
  kUnexpectedError = 60,          // an error no step handles (its message is in the log)
};

// Each message box of the windows, as the unattended mode reports it: the
// log's word for it and the exit code of a run that ends with it.
struct NoticeOutcome {
  Notice notice;
  const char* event;
  ExitCode exitCode;
};

inline constexpr NoticeOutcome kNoticeOutcomes[] = {
    {Notice::kNotInstalled, "not-installed", ExitCode::kNotInstalled},
    {Notice::kNetworkError, "network-error", ExitCode::kNetworkError},
    {Notice::kProxySignInRequired, "proxy-sign-in-required", ExitCode::kProxySignInRequired},
    {Notice::kServerFault, "server-fault", ExitCode::kServerFault},
    {Notice::kUpToDate, "up-to-date", ExitCode::kUpToDate},
    {Notice::kRefusedNotInstalled, "refused-not-registered", ExitCode::kRefusedNotRegistered},
    {Notice::kAlreadyInstalled, "refused-already-installed", ExitCode::kRefusedAlreadyInstalled},
    {Notice::kPackageDamaged, "package-damaged", ExitCode::kPackageDamaged},
    {Notice::kCannotUpdate, "cannot-update", ExitCode::kCannotUpdate},
    {Notice::kUpdateFailed, "update-failed", ExitCode::kUpdateFailed},
    {Notice::kResumeImpossible, "interrupted-update-given-up", ExitCode::kInterruptedUpdateGivenUp},
};

// The row of a notice; a notice the table lacks is an error no step handles.
inline NoticeOutcome OutcomeOf(Notice notice) {
  for (const NoticeOutcome& row : kNoticeOutcomes)
    if (row.notice == notice) return row;
  return {notice, "notice", ExitCode::kUnexpectedError};
}
