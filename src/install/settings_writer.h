// The settings an update records in the registry once its files are in place.
#pragma once

#include "context/update_context.h"

// Writes the per-user, machine-wide and uninstall values, the installed
// update's serial last of all. Returns the registry's message when a write
// is refused, empty when every value was written.
AnsiString WriteUpdateSettings(UpdateContext& context);
