// The main window: the Update, Launch and Close commands, the status label and
// the background picture, with its creation and close handlers. Its events
// drive the update engine; what the engine shows comes back through the
// window front end.
#pragma once

#include "platform/forms.h"

class TForm1 : public TForm {
 public:
  TForm1();

  TButton* Button3;  // Update
  TButton* Button1;  // Launch
  TButton* Button2;  // Close
  TLabel* Label1;
  TImage* Image1;

  void FormCreate(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
};

extern TForm1* Form1;
