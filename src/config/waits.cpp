#include "config/waits.h"

#include "build_settings.h"

Waits& CurrentWaits() {
  static Waits waits{kShippedSocketWaitMs, kShippedLowSpeedWindowMs, kShippedReportWaitMs};
  return waits;
}
