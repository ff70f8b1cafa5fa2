// libFuzzer target over the package decoder: the walk over whole packages,
// the entry decoder against the byte-wise reference, the encoder's round
// trip, and the group list splitter. The first input byte picks the part;
// any broken invariant traps, so the fuzzer reports it with its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/group_list_text.h"
#include "package/package_names.h"
#include "package/package_walker.h"
#include "package/word_run_codec.h"
#include "package/word_run_decode_paths.h"
#include "unit/package_test_support.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every delivered entry is what the byte-wise reference decodes at its place,
// every name is safe, and the walk never reads past the package.
void FuzzWalk(std::string_view package, bool legacyOs) {
  std::vector<std::string> help{"help.txt"}, samples{"samples.txt"}, images{"images.txt"};
  size_t expectedOffset = 0;
  const PackageWalkResult result =
      WalkPackage(package, legacyOs, GroupListRefs{help, samples, images}, [&](const PackageEntry& e) {
        Check(e.offset == expectedOffset);
        Check(IsPlainPackageName(e.name));
        expectedOffset = e.offset + 4 + e.encodedLength;
        Check(expectedOffset <= package.size());
        if (e.EmptySlot()) {
          Check(e.encodedLength == 0 && e.content.empty());
          return;
        }
        const auto reference =
            package_test::ReferenceDecodeEntry(package, e.offset + 4, e.sizeField);
        Check(!reference.truncated);
        Check(reference.output == e.content);
        Check(reference.position == expectedOffset);
      });
  Check(result.endPosition <= package.size());
  if (result.status == PackageWalkStatus::kComplete) Check(result.endPosition == expectedOffset);
  // Every name still waiting needs a size field, so lists stay bounded by the package.
  Check(help.size() + samples.size() + images.size() <= 3 + package.size() / 4 + 1);
}

// The names rebuild the text: n1,n2,...,n(k-1), then nk itself or "," + nk.
void FuzzListText(std::string_view bytes) {
  const std::string_view text = GroupListText(bytes);
  const std::vector<std::string> names = SplitGroupListText(bytes);
  if (text.empty() || text == "*****") {
    Check(names.empty());
    return;
  }
  Check(!names.empty());
  std::string_view rest = text;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    Check(!names[i].empty() && names[i].find(',') == std::string::npos);
    Check(rest.substr(0, names[i].size() + 1) == names[i] + ",");
    rest.remove_prefix(names[i].size() + 1);
  }
  Check(rest == names.back() || (rest.size() == names.back().size() + 1 && rest[0] == ',' &&
                                 rest.substr(1) == names.back()));
}

void FuzzEntry(std::string_view bytes) {
  // As a package entry: the word-wise decoder agrees with the reference.
  size_t position = 0;
  int32_t sizeField = 0;
  if (ReadSizeField(bytes, &position, &sizeField)) {
    std::string output;
    const EntryDecodeStatus status = DecodeEntryData(bytes, &position, sizeField, &output);
    const auto reference = package_test::ReferenceDecodeEntry(bytes, 4, sizeField);
    Check((status == EntryDecodeStatus::kTruncated) == reference.truncated);
    if (!reference.truncated) Check(output == reference.output && position == reference.position);
    // In pieces, as the updater writes them, on every decoding path this
    // processor runs: the same bytes, each piece but the last at least as
    // long as asked for.
    for (const WordRunDecodePath path : {WordRunDecodePath::kPortable, WordRunDecodePath::kWide}) {
      if (!WordRunDecodePathRuns(path)) continue;
      std::string joined;
      size_t shortPieces = 0;
      size_t piecePosition = 4;
      const EntryDecodeStatus pieceStatus = DecodeEntryDataInPiecesOn(
          path, bytes, &piecePosition, sizeField, 7, [&](std::string_view piece) {
            Check(!piece.empty());
            shortPieces += piece.size() < 7;
            joined.append(piece);
            return true;
          });
      Check(pieceStatus == status && shortPieces <= 1);
      if (status == EntryDecodeStatus::kOk) Check(joined == output && piecePosition == position);
    }
  }
  // As content: the encoding decodes back to it and is no longer than needed.
  std::string entry;
  Check(AppendEncodedEntry(bytes, &entry));
  Check(entry.size() == 4 + EncodedEntryLength(bytes));
  Check(entry.size() <= 4 + bytes.size() + bytes.size() / 8 + 1);
  std::string decoded;
  position = 0;
  Check(ReadSizeField(entry, &position, &sizeField));
  Check(DecodeEntryData(entry, &position, sizeField, &decoded) == EntryDecodeStatus::kOk);
  Check(decoded == bytes && position == entry.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      FuzzWalk(input, true);
      break;
    case 1:
      FuzzWalk(input, false);
      break;
    case 2:
      FuzzListText(input);
      break;
    default:
      FuzzEntry(input);
  }
  return 0;
}
