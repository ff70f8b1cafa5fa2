// The waits of an exchange. The shipped values come from the build settings;
// tests shorten them here, and only here.
#pragma once

#include <cstdint>

struct Waits {
  uint32_t socketMs;          // each wait for data, and each read's own bound
  uint32_t lowSpeedWindowMs;  // the download body's low-speed bound (client/low_speed_bound.h)
  uint32_t reportMs;          // the outcome report as a whole, once connected (client/outcome_report.h)
};

// The outcome report's bound in the shipped program: long enough for a
// server across the world to take a request of one line, short enough that
// a server or proxy that takes it and never answers holds the window no
// longer than a person waits for a click to show.
inline constexpr uint32_t kShippedReportWaitMs = 3000;

Waits& CurrentWaits();
