// The installation routine of the main window, which the download calls once
// the package has arrived whole.
#include "install/installation.h"
#include "shell/unit1.h"

void TForm1::exconv(TObject* Sender) { InstallPackage(*this, false); }
