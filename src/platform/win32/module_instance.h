// The program module's instance handle: its resources (icon, pictures) and
// its window classes belong to it.
#pragma once

#include "platform/win32/windows_headers.h"

void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();
