// What a step of the update lets its driver know while it runs. The steps
// report; the engine alone decides what a person sees of it.
#pragma once

#include <cstdint>

// The points of an update a person is shown.
enum class UpdateStage : uint8_t {
  kReceivingPackage,    // the package's reply has begun: its percentage follows
  kDecoding,            // the package is being decoded into TEMP
  kRemovingOldFiles,    // the installed group files are being removed
  kInstallingNewFiles,  // the new files are being copied in
};

class StepObserver {
 public:
  virtual ~StepObserver() = default;

  virtual void Entering(UpdateStage stage) = 0;
  // The share of the package received, in percent (above 100 for a body
  // longer than announced).
  virtual void Received(int32_t percent) = 0;
  // The main window's picture is to be painted again.
  virtual void RefreshPicture() = 0;
  // A long step lets whoever drives it take what is pending.
  virtual void StillWorking() = 0;
  // The running product holds the file the update must replace: true when
  // someone closed it and the step is to try again; false gives the update
  // up before anything was changed.
  virtual bool ProductClosedOnRequest() = 0;
};
