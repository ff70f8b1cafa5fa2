// The installation of an update: from the package just downloaded, or, at
// the next start, from the package an interrupted update kept beside its
// record. Either way the package in PackageStream is decoded into TEMP, and
// what is installed comes from those decoded copies alone.
#pragma once

#include "context/front_end.h"
#include "context/update_context.h"

// Decodes the package, checks that the update can be carried through, keeps
// the package and writes the record, replaces the product's files and
// records the update in the registry. resuming: the record exists already
// (an interrupted update being finished); a failure then gives the update up
// rather than leave it to the next start again, and false is returned, with
// the window offering Update; true otherwise.
bool InstallPackage(UpdateContext& context, FrontEnd& frontEnd, bool resuming);

// At start, before anything else: when the last update was stopped and its
// record holds, finish it as an update ends; when the record is stale it is
// removed with nothing installed; when it cannot be finished, the user is
// told once and Update downloads again. True when an update was finished or
// is finishing (the program may be ending).
bool FinishInterruptedUpdate(UpdateContext& context, FrontEnd& frontEnd);

// The package is not the one the maker made: say so, and the main window closes.
void TellDamagedPackage(FrontEnd& frontEnd);
