#include "client/low_speed_bound.h"

#include <algorithm>

LowSpeedBound::LowSpeedBound(uint32_t windowMs, uint64_t nowMs)
    : windowMs_(windowMs),
      needed_(std::max<uint64_t>(1, (uint64_t{kLowSpeedBytesPerSecond} * windowMs + 999) / 1000)),
      windowStart_(nowMs) {}

void LowSpeedBound::Arrived(uint64_t bytes, uint64_t nowMs) {
  arrived_ += bytes;
  if (arrived_ >= needed_) {
    windowStart_ = nowMs;
    arrived_ = 0;
  }
}

bool LowSpeedBound::Exceeded(uint64_t nowMs) const { return nowMs >= windowStart_ + windowMs_; }

uint32_t LowSpeedBound::MsLeft(uint64_t nowMs) const {
  const uint64_t end = windowStart_ + windowMs_;
  return nowMs >= end ? 0 : static_cast<uint32_t>(std::min<uint64_t>(end - nowMs, UINT32_MAX));
}
