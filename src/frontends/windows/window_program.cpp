#include "frontends/windows/window_program.h"

#include <memory>

#include "frontends/windows/unit1.h"
#include "frontends/windows/unit2.h"
#include "frontends/windows/window_front_end.h"
#include "platform/app.h"
#include "texts.h"

namespace {

struct WindowProgram {
  UpdateContext context;
  WindowFrontEnd frontEnd;
  UpdateEngine engine{context, frontEnd};
};

std::unique_ptr<WindowProgram>& Running() {
  static std::unique_ptr<WindowProgram> program;
  return program;
}

}  // namespace

UpdateEngine& RunningEngine() { return Running()->engine; }

bool StartUpdater(int* exitCode) {
  Running() = std::make_unique<WindowProgram>();
  try {
    RunningEngine().ReadInstallDirAtEntry();
  } catch (const Exception& error) {
    // No window exists yet: the run-time library reports it and the program ends.
    *exitCode = ReportFatalError(error);
    return false;
  }

  Application->Initialize();
  Application->SetTitle(kAppTitle);
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  *exitCode = 0;
  return true;
}

void RunUpdater() {
  // An update that was stopped is finished before the user can do anything;
  // an error it meets is shown as the message loop shows any, and the
  // window opens all the same.
  if (Form1) {
    try {
      RunningEngine().FinishInterruptedUpdate();
    } catch (const Exception& error) {
      Application->ShowException(error);
    } catch (const std::exception& error) {
      Application->ShowException(Exception(error.what()));
    }
  }
  Application->Run();
}

void EndUpdater() {
  Application->DestroyForms();
  Form1 = nullptr;
  Form2 = nullptr;
  Running().reset();
}

int RunWithWindows() {
  int exitCode = 0;
  if (!StartUpdater(&exitCode)) {
    Running().reset();
    return exitCode;
  }
  RunUpdater();
  EndUpdater();
  return 0;
}
