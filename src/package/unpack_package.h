// The decoder of an update: every entry of the run's package becomes a copy
// in TEMP, written piece by piece as it is decoded and held open until it is
// installed, and the group list files extend the run's group lists with the
// names their decoded bytes list.
#pragma once

#include "context/step_observer.h"
#include "context/update_context.h"
#include "package/temp_copies.h"

// False when the package is damaged, names a file Windows would not take, or
// its entries cannot all be written whole; nothing of it is left behind
// then. The package stays held for the caller, which keeps it beside the
// update's record.
bool UnpackPackage(UpdateContext& context, StepObserver& observer, TempCopies& copies);
