// The download body's low-speed bound, in the manner of curl's --speed-limit
// and --speed-time. The wait before each read ends a peer that falls silent,
// but not one that trickles a byte now and then: one byte every 29 s would
// hold the progress window for days. So the body must also bring at least
// kLowSpeedBytesPerSecond on average within every window (the waits' own
// setting, 60 s as shipped), counted from the moment it last brought that
// much; a body slower than that ends with the network error.
//
// The figures, against the slowest links still in use: a 56 kbit/s modem
// brings 5 to 7 KB/s, and one that fell back to 28.8 kbit/s about 3.3 KB/s;
// even with a stall of 29 s (the most the per-read wait lets through) inside
// the window, that is 100 KB or more against the 60 KiB asked. A satellite
// link stalls for less than 30 s and then brings far more. A window of twice
// the longest stall never judges a link by a stall alone. A hostile peer that
// keeps just above the bound is held to 1 KiB/s: a package of 4 MB at most
// about 70 minutes, where the modem takes 14.
#pragma once

#include <cstdint>

inline constexpr uint32_t kLowSpeedBytesPerSecond = 1024;

class LowSpeedBound {
 public:
  // The window starts at nowMs.
  LowSpeedBound(uint32_t windowMs, uint64_t nowMs);

  // Counts bytes that arrived at nowMs; once the window holds what it asks,
  // a new window starts there.
  void Arrived(uint64_t bytes, uint64_t nowMs);
  // True once a whole window has passed with fewer bytes than it asks.
  bool Exceeded(uint64_t nowMs) const;
  // Milliseconds until the window ends; 0 once it has.
  uint32_t MsLeft(uint64_t nowMs) const;

 private:
  uint64_t windowMs_;
  uint64_t needed_;  // bytes the window asks for
  uint64_t windowStart_;
  uint64_t arrived_ = 0;  // within the window
};
