// What a person sees of each outcome of the engine's steps, decided in this
// one place: the notices, the commands the main window offers, the window
// shown or hidden, the progress. Each returns whether the program is to
// close next; the engine closes it.
#pragma once

#include <cstdint>

#include "client/exchanges.h"
#include "context/step_observer.h"
#include "context/update_context.h"
#include "install/installation.h"
#include "shell/front_end.h"

enum class Next : uint8_t { kStayOpen, kCloseProgram };

// Start-up found no installation.
Next ShowNotInstalled(FrontEnd& frontEnd);
// The version check's answer when no update is to be downloaded.
Next ShowVersionAnswer(FrontEnd& frontEnd, VersionAnswer answer, const StartupFacts& startup);
// The download begins: the main window makes way for the progress window.
void ShowDownloadBegins(FrontEnd& frontEnd);
// The download ended, whichever way: the progress window goes, and the main
// window comes back offering nothing while what follows runs.
void ShowDownloadEnded(FrontEnd& frontEnd);
// A download that brought no package.
Next ShowDownloadFailed(FrontEnd& frontEnd, Download received);
// An interrupted update is being finished: the window as a download leaves it.
void ShowFinishingInterruptedUpdate(FrontEnd& frontEnd);
// The installation's outcome.
Next ShowInstallResult(FrontEnd& frontEnd, const InstallResult& result, PackageOrigin origin, const StartupFacts& startup);
// An interrupted update cannot be finished: the user is told once, and
// Update downloads it again.
void ShowInterruptedUpdateGivenUp(FrontEnd& frontEnd, const AnsiString& reason);
// An update that could not be finished was undone: the old version is as it
// was, and Update downloads the update again.
void ShowUpdateUndone(FrontEnd& frontEnd, const AnsiString& reason);
// An undo could not put a file back: the user is told, and the program ends.
Next ShowUndoUnfinished(FrontEnd& frontEnd, const AnsiString& reason);
// After an update ran, whatever came of it: Launch and Close are offered.
void ShowUpdateEnded(FrontEnd& frontEnd);

// The steps' reports as the front end shows them.
class StepsShownOn : public StepObserver {
 public:
  StepsShownOn(FrontEnd& frontEnd, const StartupFacts& startup) : frontEnd_(frontEnd), startup_(startup) {}

  void Entering(UpdateStage stage) override;
  void Received(int32_t percent) override;
  void RefreshPicture() override;
  void StillWorking() override;
  bool ProductClosedOnRequest() override;

 private:
  FrontEnd& frontEnd_;
  const StartupFacts& startup_;
};
