// The program's entry: the first read of the installation folder, the
// application's title, the two windows and the message loop.
#include "package/unit2.h"
#include "platform/app.h"
#include "platform/registry.h"
#include "shell/program.h"
#include "shell/run_state.h"
#include "shell/unit1.h"
#include "texts.h"

int QuillmoorMain() {
  ResetRunState();
  try {
    // Read-only: the key is never created here. Start-up reads it again.
    TRegistry registry(RegAccess::Read);
    registry.SetRootKey(RegRoot::LocalMachine);
    registry.OpenKeyReadOnly("SOFTWARE\\Hobrin\\Durvane v1.0");
    InstallDir = registry.ReadString("InstallDir");
    registry.CloseKey();
  } catch (const Exception& error) {
    // No window exists yet: the run-time library reports it and the program ends.
    return ReportFatalError(error);
  }

  Application->Initialize();
  Application->SetTitle(kAppTitle);
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  Application->Run();

  Application->DestroyForms();
  ResetRunState();
  return 0;
}
