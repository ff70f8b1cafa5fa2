// The word run encoding of one entry: decoding byte for byte as defined,
// the shortest encoding, and the detection of a package cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "package/word_run_codec.h"
#include "unit/package_test_support.h"

namespace {

using package_test::Bytes;
using package_test::ReferenceDecodeEntry;
using package_test::Repeated;
using package_test::SizeField;

struct Decoded {
  EntryDecodeStatus status;
  std::string output;
  size_t position;  // behind the entry, size field included
};

// Reads the size field at the start of bytes and decodes the entry behind it.
Decoded DecodeFirstEntry(const std::string& bytes) {
  Decoded decoded{EntryDecodeStatus::kTruncated, "", 0};
  int32_t sizeField = 0;
  if (!ReadSizeField(bytes, &decoded.position, &sizeField)) return decoded;
  decoded.status = DecodeEntryData(bytes, &decoded.position, sizeField, &decoded.output);
  return decoded;
}

std::string Encoded(std::string_view content) {
  std::string encoded;
  EncodeEntryData(content, &encoded);
  return encoded;
}

TEST(WordRunDecoder, WorkedExampleByteForByte) {
  const std::string package =
      Bytes({0x14, 0,    0,    0,    0,    0,    0,    0,    0x01, 0x41, 0x42, 0x43,
             0x44, 0x41, 0x42, 0x43, 0x44, 0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46}) +
      "next";
  const Decoded decoded = DecodeFirstEntry(package);
  ASSERT_EQ(decoded.status, EntryDecodeStatus::kOk);
  EXPECT_EQ(decoded.output, std::string(8, '\0') + "ABCDABCDABCDEF");
  EXPECT_EQ(decoded.output.size(), 22u);
  EXPECT_EQ(decoded.position, 24u) << "the next size field starts right after the byte 46";
}

struct EntryCase {
  const char* what;
  std::string bytes;     // size field, encoded data and what follows the entry
  std::string expected;  // decoded bytes
  size_t end;            // position behind the entry
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.what; }

class EntryEdgeCases : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryEdgeCases, DecodeAsDefined) {
  const EntryCase& c = GetParam();
  const Decoded decoded = DecodeFirstEntry(c.bytes);
  ASSERT_EQ(decoded.status, EntryDecodeStatus::kOk) << c.what;
  EXPECT_EQ(decoded.output, c.expected) << c.what;
  EXPECT_EQ(decoded.position, c.end) << c.what;
  // The table itself is checked against the algorithm as stated.
  int32_t sizeField = 0;
  size_t position = 0;
  ASSERT_TRUE(ReadSizeField(c.bytes, &position, &sizeField));
  const auto reference = ReferenceDecodeEntry(c.bytes, position, sizeField);
  EXPECT_FALSE(reference.truncated) << c.what;
  EXPECT_EQ(reference.output, c.expected) << c.what;
  EXPECT_EQ(reference.position, c.end) << c.what;
}

const std::string W = "WXYZ";

INSTANTIATE_TEST_SUITE_P(
    Table, EntryEdgeCases,
    ::testing::Values(
        EntryCase{"size 0 reads nothing more", SizeField(0) + "rest", "", 4},
        EntryCase{"size -5 reads like 5", SizeField(-5) + "abcde" + "rest", "abcde", 9},
        EntryCase{"size -2147483648 counts as 0", SizeField(INT32_MIN) + "rest", "", 4},
        EntryCase{"one byte", SizeField(1) + "a" + "rest", "a", 5},
        EntryCase{"two bytes", SizeField(2) + "ab" + "rest", "ab", 6},
        EntryCase{"three bytes, even all zero", SizeField(3) + Bytes({0, 0, 0}) + "rest",
                  Bytes({0, 0, 0}), 7},
        EntryCase{"00 00 00 00 00: the first zero word takes a count byte",
                  SizeField(5) + Bytes({0, 0, 0, 0, 0}) + "rest", std::string(4, '\0'), 9},
        EntryCase{"W W 00 W gives three copies", SizeField(13) + W + W + Bytes({0}) + W + "rest",
                  Repeated(W, 3), 17},
        EntryCase{"W W 00 W W 02 gives six copies",
                  SizeField(18) + W + W + Bytes({0}) + W + W + Bytes({2}) + "rest", Repeated(W, 6),
                  22},
        EntryCase{"a pair at the end with its count byte inside the size",
                  SizeField(9) + W + W + Bytes({3}) + "rest", Repeated(W, 5), 13},
        EntryCase{"a pair ending exactly at the size still reads its count byte",
                  SizeField(8) + W + W + Bytes({2}) + "rest", Repeated(W, 4), 13},
        EntryCase{"a first zero word ending the size reads the next byte as its count",
                  SizeField(4) + Bytes({0, 0, 0, 0, 1}) + "rest", std::string(8, '\0'), 9},
        // The most a size of 4 can decode to: the decoder's buffer is sized by it.
        EntryCase{"a first zero word ending the size with the largest count from past it",
                  SizeField(4) + Bytes({0, 0, 0, 0, 255}) + "rest", std::string(1024, '\0'), 9},
        EntryCase{"negative size with a pair and trailing bytes",
                  SizeField(-11) + W + W + Bytes({255}) + "ab" + "rest", Repeated(W, 257) + "ab",
                  15},
        EntryCase{"a count byte is counted in the size: trailing bytes after it",
                  SizeField(8) + Bytes({0, 0, 0, 0, 0}) + "xyz" + "rest",
                  std::string(4, '\0') + "xyz", 12}));

struct CutCase {
  const char* what;
  std::string bytes;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.what; }

class TruncatedEntries : public ::testing::TestWithParam<CutCase> {};

TEST_P(TruncatedEntries, AreReportedAndAppendNothing) {
  const CutCase& c = GetParam();
  size_t position = 0;
  int32_t sizeField = 0;
  std::string output = "kept";
  if (ReadSizeField(c.bytes, &position, &sizeField)) {
    const size_t before = position;
    EXPECT_EQ(DecodeEntryData(c.bytes, &position, sizeField, &output),
              EntryDecodeStatus::kTruncated)
        << c.what;
    EXPECT_EQ(position, before) << c.what;
  } else {
    EXPECT_LT(c.bytes.size(), 4u) << c.what;
    EXPECT_EQ(position, 0u) << c.what;
  }
  EXPECT_EQ(output, "kept") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TruncatedEntries,
    ::testing::Values(
        CutCase{"no size field", ""}, CutCase{"3 bytes of size field", Bytes({5, 0, 0})},
        CutCase{"data shorter than the size", SizeField(10) + "abcdefghi"},
        CutCase{"negative size beyond the end", SizeField(-10) + "abc"},
        CutCase{"huge size", SizeField(INT32_MAX) + "abcd"},
        CutCase{"pair ending the size, count byte past the buffer", SizeField(8) + W + W},
        CutCase{"first zero word without its count byte", SizeField(4) + Bytes({0, 0, 0, 0})}));

TEST(SizeField, IsLittleEndianAndSigned) {
  const std::string bytes = Bytes({0x78, 0x56, 0x34, 0x12, 0xFB, 0xFF, 0xFF, 0xFF});
  size_t position = 0;
  int32_t value = 0;
  ASSERT_TRUE(ReadSizeField(bytes, &position, &value));
  EXPECT_EQ(value, 0x12345678);
  ASSERT_TRUE(ReadSizeField(bytes, &position, &value));
  EXPECT_EQ(value, -5);
  EXPECT_EQ(position, 8u);
  EXPECT_FALSE(ReadSizeField(bytes, &position, &value));
  EXPECT_EQ(SizeField(-5), Bytes({0xFB, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(SizeFieldMagnitude(-5), 5u);
  EXPECT_EQ(SizeFieldMagnitude(INT32_MIN), 0u);
  EXPECT_EQ(SizeFieldMagnitude(INT32_MAX), 2147483647u);
}

TEST(WordRunEncoder, WritesTheWorkedExampleContentShorter) {
  const std::string content = std::string(8, '\0') + "ABCDABCDABCDEF";
  // 0-word pair with one more copy, literal ABCD, ABCD pair with one more copy, EF.
  const std::string expected = Bytes({0, 0, 0, 0, 1}) + "ABCD" + "ABCD" + Bytes({1}) + "EF";
  EXPECT_EQ(Encoded(content), expected);
  std::string entry;
  ASSERT_TRUE(AppendEncodedEntry(content, &entry));
  EXPECT_EQ(entry, SizeField(16) + expected);
}

// The only freedom an encoder has is the count byte of each pair: every word
// it writes is output as it stands. The shortest length over all count
// choices, found by trying them all, must be what the encoder writes.
uint64_t ShortestPossibleLength(const std::string& content) {
  const size_t words = content.size() / 4;
  std::vector<std::string> word(words);
  for (size_t i = 0; i < words; ++i) word[i] = content.substr(i * 4, 4);
  // best[i][run]: shortest encoding of words i.. with the run flag as given;
  // the previous word is then word i - 1 (a pair leaves it unchanged).
  std::vector<std::array<uint64_t, 2>> best(words + 1, {0, 0});
  for (size_t i = words; i-- > 0;) {
    const std::string previous = i == 0 ? std::string(4, '\0') : word[i - 1];
    for (int runOpen = 0; runOpen < 2; ++runOpen) {
      if (word[i] != previous || runOpen) {
        best[i][runOpen] = 4 + best[i + 1][0];
        continue;
      }
      size_t copies = 0;
      while (i + 1 + copies < words && word[i + 1 + copies] == word[i]) ++copies;
      uint64_t shortest = UINT64_MAX;
      for (size_t count = 0; count <= std::min<size_t>(copies, 255); ++count) {
        shortest = std::min(shortest, 5 + best[i + 1 + count][1]);
      }
      best[i][runOpen] = shortest;
    }
  }
  return best[0][0] + content.size() % 4;
}

std::string RandomContent(std::mt19937& random, size_t maxWords) {
  // Few distinct words, so that repeats and runs are frequent.
  const std::string words[] = {std::string(4, '\0'), "WXYZ", "abcd", "AAAA"};
  std::string content;
  const size_t count = random() % (maxWords + 1);
  while (content.size() < count * 4) {
    const std::string& word = words[random() % 4];
    content += Repeated(word, 1 + (random() % 3 == 0 ? random() % 300 : 0));
  }
  content.resize(count * 4);
  const std::string tails[] = {"", "x", "xy", "xyz"};
  return content + tails[random() % 4];
}

TEST(WordRunEncoder, RoundTripsAndIsShortestForRandomContent) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 400; ++round) {
    const std::string content = RandomContent(random, round < 300 ? 12 : 700);
    const std::string entry = package_test::Entry(content);
    const Decoded decoded = DecodeFirstEntry(entry);
    ASSERT_EQ(decoded.status, EntryDecodeStatus::kOk);
    ASSERT_EQ(decoded.output, content) << "round " << round;
    EXPECT_EQ(decoded.position, entry.size());
    EXPECT_EQ(EncodedEntryLength(content), entry.size() - 4);
    ASSERT_EQ(EncodedEntryLength(content), ShortestPossibleLength(content)) << "round " << round;
  }
}

TEST(WordRunEncoder, RoundTripsRunsOfEveryLengthAroundTheCountLimit) {
  const std::vector<size_t> lengths = {1,   2,   3,   4,   255, 256, 257,
                                       258, 259, 513, 514, 515, 516, 1000};
  for (const std::string& word : {std::string("WXYZ"), std::string(4, '\0'), std::string("zzzz")}) {
    for (size_t length : lengths) {
      for (const std::string& around : {std::string(), std::string("head"), std::string("tl")}) {
        const std::string content = around + Repeated(word, length) + around;
        const std::string entry = package_test::Entry(content);
        const Decoded decoded = DecodeFirstEntry(entry);
        ASSERT_EQ(decoded.status, EntryDecodeStatus::kOk);
        ASSERT_EQ(decoded.output, content) << length << " words";
        ASSERT_EQ(EncodedEntryLength(content), ShortestPossibleLength(content)) << length;
      }
    }
  }
  // A run of N nonzero words from the start: a literal and a pair per 257 words.
  EXPECT_EQ(EncodedEntryLength(Repeated("WXYZ", 2)), 9u);
  EXPECT_EQ(EncodedEntryLength(Repeated("WXYZ", 257)), 9u);
  EXPECT_EQ(EncodedEntryLength(Repeated("WXYZ", 258)), 13u);
  EXPECT_EQ(EncodedEntryLength(Repeated("WXYZ", 259)), 18u);
  // Zero words pair with the starting previous word at once.
  EXPECT_EQ(EncodedEntryLength(std::string(4 * 256, '\0')), 5u);
  EXPECT_EQ(EncodedEntryLength(std::string(4 * 257, '\0')), 9u);
}

TEST(WordRunDecoder, AgreesWithTheByteWiseReferenceOnArbitraryData) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const auto [package, sizeField] = package_test::MakeArbitraryEntry(random, 40);
    const auto reference = ReferenceDecodeEntry(package, 4, sizeField);
    const Decoded decoded = DecodeFirstEntry(package);
    ASSERT_EQ(decoded.status == EntryDecodeStatus::kTruncated, reference.truncated) << round;
    if (!reference.truncated) {
      ASSERT_EQ(decoded.output, reference.output) << round;
      ASSERT_EQ(decoded.position, reference.position) << round;
    }
  }
}

// In pieces, as the updater writes them: the same bytes as the whole decode,
// every piece but the last at least as long as asked for, and a literal
// stretch that makes a whole piece handed on as the package holds it, never
// copied. Runs and short stretches between them are copied into the buffer.
TEST(WordRunDecoder, InPiecesHandsLongLiteralStretchesOnWithoutACopy) {
  constexpr size_t kPieceBytes = 64;
  std::string literal;
  for (uint32_t i = 1; literal.size() < 1000; ++i) literal.append(reinterpret_cast<const char*>(&i), 4);
  const std::string content = Repeated("RRRR", 40) + "ab12" + literal + Repeated("SSSS", 300) + "cdef" + "xy";
  std::string package;
  ASSERT_TRUE(AppendEncodedEntry(content, &package));
  const char* const packageStart = package.data();

  struct Piece {
    std::string bytes;  // a piece lives only until the decoder goes on
    bool inPackage;     // handed on where the package holds it
  };
  std::vector<Piece> pieces;
  size_t position = 0;
  int32_t sizeField = 0;
  ASSERT_TRUE(ReadSizeField(package, &position, &sizeField));
  const EntryDecodeStatus status =
      DecodeEntryDataInPieces(package, &position, sizeField, kPieceBytes, [&](std::string_view piece) {
        const bool inPackage =
            piece.data() >= packageStart && piece.data() + piece.size() <= packageStart + package.size();
        pieces.push_back({std::string(piece), inPackage});
        return true;
      });

  ASSERT_EQ(status, EntryDecodeStatus::kOk);
  EXPECT_EQ(position, package.size());
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    joined.append(pieces[i].bytes);
    if (i + 1 < pieces.size()) {
      EXPECT_GE(pieces[i].bytes.size(), kPieceBytes) << "piece " << i;
    }
  }
  EXPECT_EQ(joined, content);
  const auto passed = std::find_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.inPackage; });
  ASSERT_NE(passed, pieces.end()) << "the long literal stretch was copied";
  EXPECT_NE(passed->bytes.find(literal.substr(0, 64)), std::string::npos);
  EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.inPackage; }), 1);
}

}  // namespace
