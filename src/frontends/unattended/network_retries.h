// How /update tries again after a network failure: a scheduled task on a
// laptop that just woke, or a line that drops now and then, should not need
// a person to run it again. Each try is a whole run of its own (start-up,
// the check, the download), after a wait that grows, and is a little longer
// at random, so that machines a schedule started together do not return to
// the server at one moment.
#pragma once

#include <cstddef>
#include <cstdint>

// The waits before the first, second, ... retry; a fourth and fifth wait as
// long as the third. With the default three retries, the waits add up to at
// most 5 min 15 s, a quarter more at random: under 6 min 34 s in all beyond
// the tries' own bounds.
inline constexpr uint32_t kRetryWaitsMs[] = {15000, 60000, 240000};

// The wait before retry number retry (0 for the first): its base, plus up to
// a quarter of it at random (none where the system has no generator).
uint32_t RetryWaitMs(size_t retry);
