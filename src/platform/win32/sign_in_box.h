// The sign-in box on real windows: a dialog built in memory (no resource
// script), in the program's font, with the name, the password (hidden as
// typed), and where offered the box that remembers them.
#pragma once

#include "platform/ui_backend.h"
#include "platform/win32/windows_headers.h"

// False when cancelled, closed, or the dialog could not be made.
bool ShowSignInBox(HWND owner, const SignInBoxTexts& texts, SignInBoxAnswer* answer);
