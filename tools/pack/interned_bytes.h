// Distinct byte strings, numbered 0, 1, 2, ... in the order first seen: the
// SIDs and versions of the access logs, which senders choose. Their bytes
// lie one after another in one arena, found through an open-addressing
// table of (hash, number) slots, so a string costs its bytes and about 20
// more, however many there are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class InternedBytes {
 public:
  InternedBytes();

  // The string's number, adding it when it is new. Throws std::length_error
  // when the arena would pass 4 GiB.
  uint32_t Number(std::string_view bytes);
  // The same for a sender's field: one longer than longest is kept as a
  // digest of 17 bytes, so that no sender's field costs more than a short
  // one. The digest begins with a byte no field of nginx's log holds (it
  // writes control bytes as \xHH).
  uint32_t NumberOrDigest(std::string_view bytes, size_t longest);
  std::string_view Bytes(uint32_t number) const {
    return std::string_view(arena_.data() + offsets_[number], offsets_[number + 1] - offsets_[number]);
  }
  uint32_t Count() const { return count_; }

 private:
  void Grow();

  std::string arena_;
  std::vector<uint64_t> slots_;    // 0 when empty, else the hash's high half and number + 1
  std::vector<uint32_t> offsets_;  // start of each string in arena_; one more for the end
  uint32_t count_ = 0;
};

// FNV-1a over the bytes from this basis, then mixed: SIDs are short and
// alike ("HB-00042").
uint64_t MixedHash(std::string_view bytes, uint64_t basis = 1469598103934665603ull);
