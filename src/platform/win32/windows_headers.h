// The one way this backend brings in the system headers.
//
// The portable headers name a few constants and wrappers after the system's
// own (MB_OK, IDOK, SW_SHOWNORMAL, SM_CYCAPTION, FILE_ATTRIBUTE_*,
// GetSystemMetrics, Sleep, PostQuitMessage). They are read first, with the
// wrappers renamed so that their declarations cannot clash with the system's
// C declarations; the system's macros for the constants then take over with
// the same values. After the system headers, the MessageBox macro is removed
// so that the portable member functions of that name keep it.
#pragma once

#define GetSystemMetrics QmPortableGetSystemMetrics
#define Sleep QmPortableSleep
#define PostQuitMessage QmPortablePostQuitMessage
#include "platform/app.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/registry_ops.h"
#include "platform/socket_ops.h"
#include "platform/system.h"
#include "platform/ui_backend.h"
#undef GetSystemMetrics
#undef Sleep
#undef PostQuitMessage

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#undef MessageBox
