// The progress window: its picture and the bar that shows how much of the
// package has arrived.
#pragma once

#include "platform/forms.h"

class TForm2 : public TForm {
 public:
  TForm2();

  TProgressBar* ProgressBar1;
  TImage* Image1;
};

extern TForm2* Form2;
