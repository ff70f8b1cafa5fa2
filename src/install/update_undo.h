// The undo of an update that cannot be finished: the installation goes back
// to what the keep list found before the update's first change, and the
// registry, which names that version still, is not touched.
#pragma once

#include "install/kept_files.h"
#include "platform/bytes.h"

// Marks the undo (a stop has the next start finish it), puts back what the
// update changed, then removes the kept folder and the record with the
// kept package. Empty when the installation is as it was; otherwise the
// first path that could not be put back, and the folder, the mark and the
// record stay for the next start to try again.
AnsiString UndoUpdate(const AnsiString& installDir, KeptFolder& kept, const AnsiString& reason);
