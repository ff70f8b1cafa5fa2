// The decoder is built twice from one loop: once for every processor the
// build targets, and once with 32-byte vectors for x86 processors with AVX2.
// DecodeEntryDataInPieces runs the wide one where the processor has AVX2 and
// the system saves its registers (on a system that does not, as the oldest
// Windows, the processor reports them not enabled, and the check says no),
// the portable one elsewhere. Both give the same bytes; the tests run each
// of them.
#pragma once

#include "package/word_run_codec.h"

enum class WordRunDecodePath { kPortable, kWide };

// Whether this build has the path and this processor and system can run it.
bool WordRunDecodePathRuns(WordRunDecodePath path);

// DecodeEntryDataInPieces on the given path, which must run here.
EntryDecodeStatus DecodeEntryDataInPiecesOn(WordRunDecodePath path, std::string_view package,
                                            size_t* position, int32_t sizeField, size_t pieceBytes,
                                            const std::function<bool(std::string_view piece)>& onPiece);
