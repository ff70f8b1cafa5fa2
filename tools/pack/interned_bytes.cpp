#include "interned_bytes.h"

#include <stdexcept>

namespace {

constexpr uint64_t kTagMask = 0xFFFFFFFF00000000ull;

}  // namespace

uint64_t MixedHash(std::string_view bytes, uint64_t basis) {
  uint64_t hash = basis;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  hash ^= hash >> 31;
  hash *= 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

InternedBytes::InternedBytes() : slots_(1u << 16, 0) { offsets_.push_back(0); }

// The table holds at most half its slots; each slot keeps the hash's high
// half beside the number, so most probes compare no bytes.
void InternedBytes::Grow() {
  std::vector<uint64_t> bigger(slots_.size() * 2, 0);
  for (uint64_t slot : slots_) {
    if (slot == 0) continue;
    for (size_t at = MixedHash(Bytes(static_cast<uint32_t>(slot) - 1)) & (bigger.size() - 1);;
         at = (at + 1) & (bigger.size() - 1)) {
      if (bigger[at] == 0) {
        bigger[at] = slot;
        break;
      }
    }
  }
  slots_.swap(bigger);
}

uint32_t InternedBytes::Number(std::string_view bytes) {
  if ((uint64_t{count_} + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = MixedHash(bytes);
  const uint64_t tag = hash & kTagMask;
  for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
    const uint64_t slot = slots_[at];
    if (slot == 0) {
      if (arena_.size() + bytes.size() > UINT32_MAX) {
        throw std::length_error("more distinct SIDs and versions than 4 GiB of their bytes; read fewer logs at once");
      }
      arena_.append(bytes);
      offsets_.push_back(static_cast<uint32_t>(arena_.size()));
      slots_[at] = tag | (uint64_t{count_} + 1);
      return count_++;
    }
    if ((slot & kTagMask) == tag && Bytes(static_cast<uint32_t>(slot) - 1) == bytes) {
      return static_cast<uint32_t>(slot) - 1;
    }
  }
}

uint32_t InternedBytes::NumberOrDigest(std::string_view bytes, size_t longest) {
  if (bytes.size() <= longest) return Number(bytes);
  char digest[17] = {'\x01'};
  const uint64_t halves[2] = {MixedHash(bytes), MixedHash(bytes, 0x84222325CBF29CE4ull)};
  for (int half = 0; half < 2; ++half)
    for (int byte = 0; byte < 8; ++byte) digest[1 + half * 8 + byte] = static_cast<char>(halves[half] >> (byte * 8));
  return Number(std::string_view(digest, sizeof digest));
}
