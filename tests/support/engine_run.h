// One run of the updater's engine as the program runs it, without its
// windows: the context, the recording front end and the engine, from the
// program's start to its end. The steps are the program's own; what its
// windows add (the error box of an error no step handles) this run adds the
// same way.
#pragma once

#include <functional>

#include "context/update_context.h"
#include "shell/update_engine.h"
#include "support/recording_front_end.h"

namespace qmtest {

class EngineRun {
 public:
  EngineRun();
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // The program's start, in its four stages, or all at once with Start():
  // the first registry read, false when the program ends there (FatalError()
  // holds the error the run-time library reports, with exit code 1);
  // start-up; the finish of an update stopped at the last run; the main
  // window shown unless it closed.
  bool Enter();
  void StartUp();
  void FinishInterruptedUpdate();
  void OpenMainWindow() { frontEnd_.OpenMainWindow(); }
  bool Start();

  // The commands, as a click on their buttons gives them.
  void Update();
  void Launch();
  void Close();

  UpdateContext& Context() { return context_; }
  RecordingFrontEnd& FrontEnd() { return frontEnd_; }
  const AnsiString& FatalError() const { return fatalError_; }

 private:
  // An error leaving a command goes to the error box, as the program's
  // message loop shows it, and the program goes on.
  void Command(const std::function<void()>& command);

  UpdateContext context_;
  RecordingFrontEnd frontEnd_;
  UpdateEngine engine_{context_, frontEnd_};
  AnsiString fatalError_;
};

}  // namespace qmtest
