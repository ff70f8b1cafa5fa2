#include "install/keep_list.h"

#include "context/package_layout.h"
#include "install/line_fields.h"
#include "platform/hex_and_decimal.h"

namespace {

constexpr char kFirstLine[] = "quillmoor-keep-list 1";

// A name the installation's folders can hold: no separator, no drive, no
// control byte, no "." or "..". A byte that leads a double-byte character
// of code page 932 takes the next byte with it, whatever that byte is.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      if (++i == name.size()) return false;
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|')
      return false;
  }
  return true;
}

bool ParsePlace(const std::string& hex, bool folder, AnsiString* place) {
  std::string bytes;
  if (!ParseLowerHex(hex, &bytes)) return false;
  if (folder ? !IsGroupFolderPlace(bytes) : !IsPlaceOfUpdate(bytes)) return false;
  *place = bytes;
  return true;
}

}  // namespace

bool IsGroupFolderPlace(const AnsiString& place) {
  for (std::string_view folder : kGroupFolders)
    if (place.size() == folder.size() + 1 && place[0] == '\\' && place.compare(1, folder.size(), folder) == 0) return true;
  return false;
}

bool IsPlaceOfUpdate(const AnsiString& place) {
  if (place.empty() || place[0] != '\\') return false;
  std::string_view rest = std::string_view(place).substr(1);
  for (std::string_view folder : kGroupFolders) {
    if (rest.size() > folder.size() && rest.substr(0, folder.size()) == folder && rest[folder.size()] == '\\') {
      rest = rest.substr(folder.size() + 1);
      break;
    }
  }
  return IsPlainName(rest);
}

std::string FormatKeepList(const KeepList& list) {
  std::string out = std::string(kFirstLine) + "\n";
  out += std::string("digest ") + (list.digestKind == DigestKind::Sha256 ? "sha256" : "sha1") + "\n";
  for (const KeptFile& kept : list.kept) {
    out += "kept " + HexField(kept.place) + (kept.readOnly ? " read-only " : " writable ");
    out += kept.read ? std::to_string(kept.size) + " " + HexField(kept.digest) + "\n" : std::string("held\n");
  }
  for (const AnsiString& place : list.added) out += "added " + HexField(place) + "\n";
  for (const AnsiString& place : list.readOnlyCleared) out += "read-only " + HexField(place) + "\n";
  for (const AnsiString& place : list.foldersMade) out += "folder " + HexField(place) + "\n";
  return out + "end\n";
}

std::optional<KeepList> ParseKeepList(const std::string& text) {
  if (text.size() > kKeepListMaxBytes || text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0)
    return std::nullopt;
  KeepList list;
  size_t start = 0;
  int line = 0;
  bool ended = false;
  while (start < text.size()) {
    if (ended) return std::nullopt;  // nothing follows "end"
    const size_t end = text.find('\n', start);
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    const std::vector<std::string> f = LineFields(l);
    AnsiString place;
    uint64_t size = 0;
    std::string digest;
    if (line++ == 0) {
      if (l != kFirstLine) return std::nullopt;
    } else if (line == 2) {
      if (l != "digest sha256" && l != "digest sha1") return std::nullopt;
      list.digestKind = l == "digest sha256" ? DigestKind::Sha256 : DigestKind::Sha1;
    } else if (f[0] == "end" && f.size() == 1) {
      ended = true;
    } else if (f[0] == "kept" && f.size() == 5 && ParsePlace(f[1], false, &place) &&
               (f[2] == "read-only" || f[2] == "writable") && ParseFieldNumber(f[3], UINT64_MAX, &size) &&
               ParseLowerHex(f[4], &digest) && digest.size() == DigestSize(list.digestKind)) {
      list.kept.push_back(
          KeptFile{place, f[2] == "read-only", true, size, std::vector<uint8_t>(digest.begin(), digest.end())});
    } else if (f[0] == "kept" && f.size() == 4 && ParsePlace(f[1], false, &place) &&
               (f[2] == "read-only" || f[2] == "writable") && f[3] == "held") {
      list.kept.push_back(KeptFile{place, f[2] == "read-only", false, 0, {}});
    } else if (f[0] == "added" && f.size() == 2 && ParsePlace(f[1], false, &place)) {
      list.added.push_back(place);
    } else if (f[0] == "read-only" && f.size() == 2 && ParsePlace(f[1], false, &place)) {
      list.readOnlyCleared.push_back(place);
    } else if (f[0] == "folder" && f.size() == 2 && ParsePlace(f[1], true, &place)) {
      list.foldersMade.push_back(place);
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return list;
}
