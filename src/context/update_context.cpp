#include "context/update_context.h"

void GroupLists::Seed() {
  HelpFiles.Seed(AnsiString(kGroupListFiles[kHelpGroup - 1]));
  SampleFiles.Seed(AnsiString(kGroupListFiles[kSamplesGroup - 1]));
  ImageFiles.Seed(AnsiString(kGroupListFiles[kImagesGroup - 1]));
}
