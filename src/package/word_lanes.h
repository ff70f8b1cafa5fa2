// The word-level work of the word run encoding, done many words at a time:
// finding where a stretch of literal words ends and filling copies of a word.
// Two sets share one shape: PortableLanes, built for every processor the
// build targets, and, on x86, WideLanes with 32-byte vectors, which the
// decoder picks at run time where the processor and the system support it
// (word_run_decode_paths.h). Internal to the package code and its tests.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define QUILLMOOR_WIDE_LANES 1
#endif

namespace word_run {

constexpr size_t kWordBytes = 4;
constexpr uint32_t kMaxCount = 255;
// The encoder walks literal stretches in steps of this size, and the decoder
// copies them in such steps: the most one step writes.
constexpr size_t kStretchPiece = 16 * 1024;
// Words checked at once for a repeat: one bit each in a repeat mask.
constexpr size_t kBlockWords = 16;
constexpr size_t kBlockBytes = kBlockWords * kWordBytes;

// Words are only ever compared for equality, and two 4-byte groups are equal
// as little-endian values exactly when they are equal in native order, so a
// plain native load gives the same answers on any host.
inline uint32_t LoadWord(const unsigned char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, kWordBytes);
  return word;
}

// The repeat mask of PortableLanes::RepeatMask (below) from plain 8-byte
// words, for processors without 16-byte vectors (the i686 build's).
inline uint32_t RepeatMaskOfWords(const unsigned char* words) {
  // Each 8-byte load XORed with the same load one word earlier holds two
  // word differences; the usual borrow test marks zero 32-bit lanes. A
  // borrow can only mark the upper lane falsely when the lower one is
  // truly zero, so the lowest bit of the mask is always exact, which is
  // all its users read. The first word of a load is its lower half on the
  // little-endian processors this serves.
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t kLaneOnes = 0x0000000100000001ull;
  constexpr uint64_t kLaneHighBits = 0x8000000080000000ull;
  uint32_t mask = 0;
  for (size_t i = 0; i < kBlockWords; i += 2) {
    uint64_t current, before;
    std::memcpy(&current, words + i * kWordBytes, sizeof current);
    std::memcpy(&before, words + i * kWordBytes - kWordBytes, sizeof before);
    const uint64_t difference = current ^ before;
    const uint64_t zero = (difference - kLaneOnes) & ~difference & kLaneHighBits;
    mask |= static_cast<uint32_t>(((zero >> 31) & 1) | ((zero >> 62) & 2)) << i;
  }
  return mask;
}

struct PortableLanes {
  // Bytes one round of a fill writes.
  static constexpr size_t kFillBytes = 32;

  // Bit i set where word i of the kBlockWords words at `words` equals the
  // word before it (which lies before `words` for i = 0). Branch-free, so
  // that the end of a short literal stretch costs no misjudged jump.
  static uint32_t RepeatMask(const unsigned char* words) {
#if defined(__SSE2__)
    // Four comparisons of four words, narrowed to one byte a word (each
    // lane all ones or all zeros, so the saturating packs keep it) and read
    // as one mask.
    const auto equal = [words](size_t word) {
      const unsigned char* at = words + word * kWordBytes;
      return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - kWordBytes)));
    };
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(equal(0), equal(4)), _mm_packs_epi32(equal(8), equal(12)));
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
#else
    return RepeatMaskOfWords(words);
#endif
  }

  // Writes `bytes` (a multiple of the word) of copies of `word` at out, in
  // whole rounds of kFillBytes: up to kFillBytes - 4 bytes past the end are
  // written too. Two stores a round, so that the loop's own work hides
  // behind the stores.
  static void Fill(char* out, uint32_t word, size_t bytes) {
    uint32_t pattern[kFillBytes / 2 / kWordBytes];
    for (uint32_t& lane : pattern) lane = word;
    for (size_t at = 0; at < bytes; at += kFillBytes) {
      std::memcpy(out + at, pattern, sizeof pattern);
      std::memcpy(out + at + sizeof pattern, pattern, sizeof pattern);
    }
  }
};

#if defined(QUILLMOOR_WIDE_LANES)
// 32-byte vectors (AVX2). Only ever run where the processor has them and the
// system saves their registers; see word_run_decode_paths.h.
struct WideLanes {
  static constexpr size_t kFillBytes = 64;

  [[gnu::target("avx2")]] static uint32_t RepeatMask(const unsigned char* words) {
    uint32_t mask = 0;
    for (size_t i = 0; i < kBlockWords; i += 8) {
      const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i * kWordBytes));
      const __m256i before =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i * kWordBytes - kWordBytes));
      mask |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(current, before))))
              << i;
    }
    return mask;
  }

  [[gnu::target("avx2")]] static void Fill(char* out, uint32_t word, size_t bytes) {
    const __m256i pattern = _mm256_set1_epi32(static_cast<int>(word));
    for (size_t at = 0; at < bytes; at += kFillBytes) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), pattern);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + sizeof pattern), pattern);
    }
  }
};
#endif

// The end of a stretch of literal words that starts with a literal at
// `start`: each further word is literal while it differs from the one before
// it. Whole blocks are looked at while they fit below limit; the last few
// words one by one.
template <typename Lanes>
inline size_t LiteralStretchEnd(const unsigned char* data, size_t start, size_t limit) {
  size_t end = start + kWordBytes;
  while (end + kBlockBytes <= limit) {
    const uint32_t repeats = Lanes::RepeatMask(data + end);
    if (repeats != 0) return end + static_cast<size_t>(__builtin_ctz(repeats)) * kWordBytes;
    end += kBlockBytes;
  }
  while (end + kWordBytes <= limit && LoadWord(data + end) != LoadWord(data + end - kWordBytes)) {
    end += kWordBytes;
  }
  return end;
}

}  // namespace word_run
