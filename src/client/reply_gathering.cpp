#include "client/reply_gathering.h"

#include <algorithm>

#include "client/request_framing.h"
#include "platform/system.h"

int GatherReply(TWinSocketStream& stream, char* block, int capacity, uint32_t waitMs,
                const ReplyComplete& complete) {
  const uint64_t deadline = System().tickCountMs() + 2 * static_cast<uint64_t>(waitMs);
  int gathered = 0;
  uint32_t wait = waitMs;
  while (gathered < capacity) {
    if (!stream.WaitForData(wait)) break;
    const int got = stream.Read(block + gathered, std::min(capacity - gathered, kReceiveBlockSize));
    if (got <= 0) break;  // the peer closed, or the read's own wait ran out
    gathered += got;
    if (complete(block, gathered)) break;
    const uint64_t now = System().tickCountMs();
    if (now >= deadline) break;
    wait = static_cast<uint32_t>(std::min<uint64_t>(waitMs, deadline - now));
  }
  return gathered;
}
