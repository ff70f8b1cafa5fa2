// The unattended mode's exit codes (shell/outcome_codes.h, shared with the
// outcome report) and the log's word for each message box.
#pragma once

#include "shell/front_end.h"
#include "shell/outcome_codes.h"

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
    {Notice::kUpdateUndone, "update-undone", ExitCode::kUndone},
    {Notice::kUndoUnfinished, "undo-unfinished", ExitCode::kUndoUnfinished},
};

// The row of a notice; a notice the table lacks is an error no step handles.
inline NoticeOutcome OutcomeOf(Notice notice) {
  for (const NoticeOutcome& row : kNoticeOutcomes)
    if (row.notice == notice) return row;
  return {notice, "notice", ExitCode::kUnexpectedError};
}
