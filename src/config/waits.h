// The waits of an exchange. The shipped values come from the build settings;
// tests shorten them here, and only here.
#pragma once

#include <cstdint>

struct Waits {
  uint32_t socketMs;          // each wait for data, and each read's own bound
  uint32_t lowSpeedWindowMs;  // the download body's low-speed bound (client/low_speed_bound.h)
};

Waits& CurrentWaits();
