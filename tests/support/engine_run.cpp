#include "support/engine_run.h"

#include "platform/bytes.h"

namespace qmtest {

EngineRun::EngineRun() = default;

bool EngineRun::Enter() {
  try {
    engine_.ReadInstallDirAtEntry();
    return true;
  } catch (const Exception& error) {
    fatalError_ = AnsiString(error.ClassName()) + ": " + error.Message;
    return false;
  }
}

// The main window is made even when start-up fails: its error is shown.
void EngineRun::StartUp() {
  try {
    engine_.Discover();
  } catch (const Exception& error) {
    frontEnd_.ShowError(error.Message);
  } catch (const std::exception& error) {
    frontEnd_.ShowError(error.what());
  }
}

void EngineRun::FinishInterruptedUpdate() { engine_.FinishInterruptedUpdate(); }

bool EngineRun::Start() {
  if (!Enter()) return false;
  StartUp();
  FinishInterruptedUpdate();
  OpenMainWindow();
  return true;
}

void EngineRun::Command(const std::function<void()>& command) {
  try {
    command();
  } catch (const Exception& error) {
    frontEnd_.ShowError(error.Message);
  }
}

void EngineRun::Update() {
  Command([this] { engine_.Update(); });
}
void EngineRun::Launch() {
  Command([this] { engine_.Launch(); });
}
void EngineRun::Close() {
  Command([this] { engine_.Close(); });
}

}  // namespace qmtest
