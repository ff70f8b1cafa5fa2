// The settings recorded after an update, and the end of the update.
#pragma once

#include "context/front_end.h"
#include "context/update_context.h"

// Writes the per-user, machine-wide and uninstall values, marks the update
// done, and ends: the final text on a legacy system, the close and hand-off on
// a later one. A refused write is reported and ends the program; the record
// stays for the next start unless this run was that start (resuming).
void WriteUpdateSettings(UpdateContext& context, FrontEnd& frontEnd, bool resuming);
