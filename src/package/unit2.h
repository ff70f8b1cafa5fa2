// The progress window, and the package decoder that writes the update's files
// into the TEMP folder.
#pragma once

#include "package/temp_copies.h"
#include "platform/forms.h"

class TForm2 : public TForm {
 public:
  TForm2();

  TProgressBar* ProgressBar1;
  TImage* Image1;

  // Decodes the whole package in PackageStream into copies (in TempDir),
  // each entry written as it is decoded and held open; false when the package
  // is damaged or any entry could not be written whole, after every file this
  // run wrote there has been removed. The package stays in PackageStream for
  // the caller, which keeps it beside the update's record.
  bool UnpackPackage(TempCopies& copies);
};
