// Functions the program finds at run time rather than importing them, so
// that it still starts on the systems that lack them.
#pragma once

#include "platform/win32/windows_headers.h"

// The function `name` of module into *out; false (and *out null) where the
// module is not there or has no such function.
template <class Function>
bool ResolveEntryPoint(HMODULE module, const char* name, Function* out) {
  *out = module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  return *out != nullptr;
}
