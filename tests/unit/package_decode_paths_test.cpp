// Each build of the decoder loop (the portable one, and the one with 32-byte
// vectors where this processor has them) gives what the byte-wise reference
// gives, in pieces of any size: its short literal stretches copied as whole
// blocks, its fills written in whole stores, and the ends of literal
// stretches found a block at a time, at every place in a block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "package/word_lanes.h"
#include "package/word_run_codec.h"
#include "package/word_run_decode_paths.h"
#include "unit/package_test_support.h"

namespace {

using package_test::ReferenceDecodeEntry;
using package_test::Repeated;

struct PathDecode {
  EntryDecodeStatus status;
  std::string output;
  size_t position;
  size_t shortPieces;  // pieces shorter than asked for
};

// Decodes the entry whose size field is at the start of `package`.
PathDecode DecodeOn(WordRunDecodePath path, const std::string& package, size_t pieceBytes,
                    size_t stopAfter = SIZE_MAX) {
  PathDecode decoded{EntryDecodeStatus::kTruncated, "", 0, 0};
  int32_t sizeField = 0;
  if (!ReadSizeField(package, &decoded.position, &sizeField)) return decoded;
  size_t pieces = 0;
  decoded.status = DecodeEntryDataInPiecesOn(path, package, &decoded.position, sizeField, pieceBytes,
                                             [&](std::string_view piece) {
                                               decoded.output.append(piece);
                                               decoded.shortPieces += piece.size() < pieceBytes;
                                               return ++pieces < stopAfter;
                                             });
  return decoded;
}

class DecodePaths : public ::testing::TestWithParam<WordRunDecodePath> {
 protected:
  void SetUp() override {
    if (!WordRunDecodePathRuns(GetParam())) GTEST_SKIP() << "this processor or build has no such path";
  }
};

// Arbitrary data of a few words, so that repeats, runs and count bytes fall
// at every place, some entries cut short, decoded in pieces of several sizes.
TEST_P(DecodePaths, AgreeWithTheReferenceOnArbitraryData) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const auto [package, sizeField] = package_test::MakeArbitraryEntry(random, round < 2000 ? 40 : 400);
    const auto reference = ReferenceDecodeEntry(package, 4, sizeField);
    for (const size_t pieceBytes : {size_t{1}, size_t{7}, size_t{64}, size_t{1} << 20}) {
      const PathDecode decoded = DecodeOn(GetParam(), package, pieceBytes);
      ASSERT_EQ(decoded.status == EntryDecodeStatus::kTruncated, reference.truncated) << round;
      if (reference.truncated) continue;
      ASSERT_EQ(decoded.status, EntryDecodeStatus::kOk) << round;
      ASSERT_EQ(decoded.output, reference.output) << round << ", pieces of " << pieceBytes;
      ASSERT_EQ(decoded.position, reference.position) << round;
      ASSERT_LE(decoded.shortPieces, 1u) << round;
    }
  }
}

// A literal stretch of every length from one word to past two blocks, between
// runs that are short, at the count limit and past it, with the stretch's end
// at every place in a block; and content cut so that the last stretch ends
// at every distance from the end of the package.
TEST_P(DecodePaths, RoundTripLiteralStretchesOfEveryLengthBetweenRuns) {
  for (const size_t run : {size_t{1}, size_t{2}, size_t{256}, size_t{257}, size_t{600}}) {
    for (size_t stretchWords = 1; stretchWords <= 40; ++stretchWords) {
      std::string stretch;
      for (uint32_t i = 0; i < stretchWords; ++i) {
        const uint32_t word = 0x01010101u * (i % 2 + 1) + (i << 8);
        stretch.append(reinterpret_cast<const char*>(&word), 4);
      }
      for (const std::string& tail : {std::string(), std::string("xyz")}) {
        const std::string content = Repeated("RRRR", run) + stretch + Repeated("SSSS", run) + stretch + tail;
        const std::string package = package_test::Entry(content);
        for (const size_t pieceBytes : {size_t{5}, size_t{1} << 20}) {
          const PathDecode decoded = DecodeOn(GetParam(), package, pieceBytes);
          ASSERT_EQ(decoded.status, EntryDecodeStatus::kOk);
          ASSERT_EQ(decoded.output, content) << run << " copies, " << stretchWords << " literal words";
          ASSERT_EQ(decoded.position, package.size());
        }
      }
    }
  }
}

// A receiver that stops is obeyed at once: nothing more is handed on.
TEST_P(DecodePaths, StopWhenTheReceiverAsks) {
  const std::string content = Repeated("RRRR", 3000) + "abcdefgh" + Repeated("SSSS", 3000);
  const std::string package = package_test::Entry(content);
  const PathDecode decoded = DecodeOn(GetParam(), package, 100, 2);
  EXPECT_EQ(decoded.status, EntryDecodeStatus::kStopped);
  EXPECT_EQ(decoded.position, 4u) << "the position stays before the entry";
  ASSERT_GE(decoded.output.size(), 200u);
  EXPECT_EQ(decoded.output, content.substr(0, decoded.output.size()));
  EXPECT_LT(decoded.output.size(), 2 * (100 + 1024)) << "more than two pieces were handed on";
}

// Every build of the repeat mask, the plain words' one of the i686 program
// included (no other test here runs it), against a look word by word: it is
// zero exactly when no word repeats the one before it, and its lowest bit is
// the first that does, which is all the decoder and the encoder read.
TEST(RepeatMasks, GiveTheFirstRepeatInEveryBuild) {
  using Mask = uint32_t (*)(const unsigned char*);
  std::vector<std::pair<const char*, Mask>> masks = {{"plain words", word_run::RepeatMaskOfWords},
                                                     {"portable", word_run::PortableLanes::RepeatMask}};
#if defined(QUILLMOOR_WIDE_LANES)
  if (WordRunDecodePathRuns(WordRunDecodePath::kWide)) masks.emplace_back("wide", word_run::WideLanes::RepeatMask);
#endif
  std::mt19937 random(5);
  const uint32_t alphabet[] = {0, 1, 0x100, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu};
  for (int round = 0; round < 20000; ++round) {
    uint32_t words[word_run::kBlockWords + 1];
    for (uint32_t& word : words) word = round % 2 ? alphabet[random() % 6] : static_cast<uint32_t>(random() % 3);
    const auto* block = reinterpret_cast<const unsigned char*>(words + 1);
    size_t firstRepeat = word_run::kBlockWords;
    for (size_t i = 0; i < word_run::kBlockWords && firstRepeat == word_run::kBlockWords; ++i) {
      if (words[i + 1] == words[i]) firstRepeat = i;
    }
    for (const auto& [name, mask] : masks) {
      const uint32_t got = mask(block);
      ASSERT_EQ(got == 0, firstRepeat == word_run::kBlockWords) << name << ", round " << round;
      if (got != 0) {
        ASSERT_EQ(static_cast<size_t>(__builtin_ctz(got)), firstRepeat) << name << ", round " << round;
      }
    }
  }
}

std::string PathName(const ::testing::TestParamInfo<WordRunDecodePath>& info) {
  return info.param == WordRunDecodePath::kWide ? "Wide" : "Portable";
}

INSTANTIATE_TEST_SUITE_P(Each, DecodePaths,
                         ::testing::Values(WordRunDecodePath::kPortable, WordRunDecodePath::kWide), PathName);

}  // namespace
