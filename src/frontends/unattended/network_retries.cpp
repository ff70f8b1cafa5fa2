#include "frontends/unattended/network_retries.h"

#include <iterator>

#include "platform/crypto.h"

uint32_t RetryWaitMs(size_t retry) {
  const size_t last = std::size(kRetryWaitsMs) - 1;
  const uint32_t base = kRetryWaitsMs[retry < last ? retry : last];
  uint32_t random = 0;
  if (!Crypto().randomBytes(&random, sizeof random)) random = 0;
  return base + random % (base / 4 + 1);
}
