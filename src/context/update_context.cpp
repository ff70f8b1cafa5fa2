#include "context/update_context.h"

void UpdateContext::SeedGroupLists() {
  HelpFiles.Seed(kHelpListName);
  SampleFiles.Seed(kSamplesListName);
  ImageFiles.Seed(kImagesListName);
}
