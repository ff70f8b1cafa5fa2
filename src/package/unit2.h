// The progress window, and the package decoder that writes the update's files
// into the TEMP folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"

class TForm2 : public TForm {
 public:
  TForm2();

  TProgressBar* ProgressBar1;
  TImage* Image1;

  // Decodes the whole package into TempDir; false when it is damaged, after
  // the temporary copies written so far have been removed.
  bool UnpackPackage();
  // Writes one decoded entry to its file. When the file cannot be created the
  // bytes are dropped and an existing file stays as it was.
  bool ExtractEntry(const AnsiString& path, std::string_view decoded);
  // The bytes of a group list file as written to TempDir; empty when it
  // cannot be read, so that it names nothing.
  std::string LoadListFile(const AnsiString& name);
};
