// Waiting for a button a user could click, for the click and wait-button
// commands. When none comes, the driver's log gets what the search saw at
// the moment it gave up (the windows with the caption, shown or hidden, and
// each of their buttons with its text and state): a failed search is rare,
// and the state has moved on by the time a script looks again.
#pragma once

#include <windows.h>

#include <string>

namespace qmdriver {

// The clickable button (see FindClickableButton), polled for up to
// `timeoutMs`; nullptr, reported on stderr, when none came.
HWND AwaitClickableButton(const std::wstring& caption, const std::wstring& text, DWORD timeoutMs);

}  // namespace qmdriver
