// Fonts of the windows and labels, made from the portable font description.
#pragma once

#include "platform/win32/windows_headers.h"

// The font of the description; the caller deletes it. When the requested
// face is not on the system, a Japanese face that is takes its place, so
// that the texts still show their characters.
HFONT CreateUiFont(const TFont& font);
