// The word run encoding of one package entry: a 4-byte little-endian size
// field, then the encoded data. Decoding reads whole 4-byte words; a word that
// repeats the previous one while no run is open is followed by a count byte
// giving further copies; the 1 to 3 bytes left at the end are copied as they
// stand. Both directions work on memory only, so the updater, the makers'
// tool, the tests and the fuzzer share one implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Bytes of encoded data that a size field announces. The sign carries no
// meaning; -2147483648 has no positive counterpart and counts as 0.
uint32_t SizeFieldMagnitude(int32_t sizeField);

// Reads the 4-byte little-endian size field at *position and moves *position
// behind it. False, with *position unchanged, when fewer than 4 bytes remain.
bool ReadSizeField(std::string_view package, size_t* position, int32_t* sizeField);

enum class EntryDecodeStatus {
  kOk,
  // The package ends inside the entry's encoded data, or before a count byte
  // that the data calls for. Nothing is appended in that case.
  kTruncated,
  // The receiver of the decoded pieces asked to stop.
  kStopped,
};

// Decodes the encoded data of one entry, whose size field has already been
// read, from package[*position] on, and appends the decoded bytes to *output.
// On success *position is right behind the consumed bytes: the magnitude of
// the size field, plus one when a pair ends exactly at that magnitude (its
// count byte is read all the same, from what follows the entry).
EntryDecodeStatus DecodeEntryData(std::string_view package, size_t* position, int32_t sizeField,
                                  std::string* output);

// Decodes the same way, but hands the decoded bytes to onPiece as they come,
// in pieces of at least pieceBytes (the last one may be shorter; an empty
// entry gives none), so that an entry of any size needs about pieceBytes of
// memory. A piece is valid only until onPiece returns: it lies in the
// decoder's buffer, or, for a literal stretch as long as a whole piece, in
// the package itself, handed on without a copy. onPiece returns false to
// stop the decoding (kStopped). On kTruncated or kStopped the pieces handed
// over so far are all there is.
EntryDecodeStatus DecodeEntryDataInPieces(std::string_view package, size_t* position,
                                          int32_t sizeField, size_t pieceBytes,
                                          const std::function<bool(std::string_view piece)>& onPiece);

// Number of encoded bytes, count bytes included, that EncodeEntryData writes
// for content. Lets a caller size the field before encoding.
uint64_t EncodedEntryLength(std::string_view content);

// Appends the shortest encoding of content that decodes back to it: every
// pair of equal words carries as many further copies as its count byte can
// hold (up to 255), so a run of N equal words costs one pair per 257 words
// plus a literal word between consecutive pairs.
void EncodeEntryData(std::string_view content, std::string* encoded);

// Appends a whole entry (size field and encoded data) for content. False, with
// nothing appended, when the encoding exceeds the 2147483647 bytes that a
// size field can announce.
bool AppendEncodedEntry(std::string_view content, std::string* package);

// Appends a size field of its own, as for an empty slot of a group list.
void AppendSizeField(int32_t sizeField, std::string* package);
