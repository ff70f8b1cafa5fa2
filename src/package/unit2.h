// The progress window, and the package decoder that writes the update's files
// into the TEMP folder.
#pragma once

#include <cstdint>

#include "platform/forms.h"

class TForm2 : public TForm {
 public:
  TForm2();

  TProgressBar* ProgressBar1;
  TImage* Image1;

  // Decodes the whole package into TempDir; false when it is damaged, after
  // the temporary copies written so far have been removed.
  bool UnpackPackage();
  void ExtractEntry(const AnsiString& path, int32_t size);
  void LoadListFile(int group, const AnsiString& name);
};
