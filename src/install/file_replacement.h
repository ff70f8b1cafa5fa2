// The replacement of the product's files from the decoded copies the
// decoder holds in TEMP: the main executable kept and made room for, the
// installed group files kept, the pause, the new files copied in, the
// temporary copies deleted.
#pragma once

#include "context/step_observer.h"
#include "context/update_context.h"
#include "package/temp_copies.h"
#include "platform/bytes.h"

struct ReplacementResult {
  bool complete = true;     // every file is in place
  AnsiString firstMissing;  // otherwise: the first destination not installed
  // No one closed the running product: nothing was touched.
  bool givenUp = false;
  // The main executable could not be kept: nothing was touched.
  AnsiString notKept;
};

class KeptFolder;

// Runs the file steps with the run state's group lists, as the decoder
// extended them. A name listed more than once is installed once in each of
// its folders. Each file the update removes goes into kept first, where
// there is a kept folder; one that cannot be kept is not removed, and its
// copy then fails. A copy that fails leaves whatever was at its destination,
// the other files are still installed, and every temporary copy is deleted:
// the update's kept package has them all.
ReplacementResult ReplaceProductFiles(UpdateContext& context, StepObserver& observer, TempCopies& copies,
                                      KeptFolder* kept);
