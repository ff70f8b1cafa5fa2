#include "install/plain_files.h"

#include <algorithm>

#include "install/private_names.h"
#include "install/update_record.h"
#include "platform/files.h"

namespace {

constexpr size_t kPiece = size_t{1} << 20;

// Each piece of an open file, in order, to its end; false on a failed or short read.
template <typename Take>
bool ReadPieces(HeldFile* file, uint64_t size, Take take) {
  for (uint64_t at = 0; at < size;) {
    std::string piece;
    if (!Files().readFromFile(file, at, static_cast<size_t>(std::min<uint64_t>(kPiece, size - at)), &piece) ||
        piece.empty())
      return false;
    take(piece);
    at += piece.size();
  }
  return true;
}

}  // namespace

bool WriteNewFileAs(const AnsiString& folder, const AnsiString& path, std::string_view bytes) {
  const AnsiString name = UnforeseeableName(kWritingPrefix, ".tmp");
  HeldFile* file = name.empty() ? nullptr : Files().createNew(folder + "\\" + name);
  if (!file) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    ok = Files().appendToFile(file, piece.data(), piece.size());
  }
  ok = ok && Files().flushFile(file) && Files().nameHeldFile(file, path);
  if (!ok) {
    Files().deleteHeldFile(file);
    return false;
  }
  return Files().closeFile(file);
}

bool ReadPlainFile(const AnsiString& path, uint64_t maxBytes, std::string* bytes) {
  uint64_t size = 0;
  HeldFile* file = Files().openPlainFile(path, maxBytes, &size);
  if (!file) return false;
  std::string content;
  const bool ok = ReadPieces(file, size, [&](const std::string& piece) { content += piece; });
  Files().closeFile(file);
  if (ok) bytes->swap(content);
  return ok;
}

bool DigestOfPlainFile(const AnsiString& path, uint64_t maxBytes, DigestKind kind, uint64_t* size,
                       std::vector<uint8_t>* digest) {
  HeldFile* file = Files().openPlainFile(path, maxBytes, size);
  if (!file) return false;
  TDigest made(kind);
  const bool ok = ReadPieces(file, *size, [&](const std::string& piece) { made.Add(piece.data(), piece.size()); });
  Files().closeFile(file);
  return ok && made.Finish(digest);
}
