// The record's text form: one item a line, every line once and in order.
#include "install/update_record.h"

#include "install/line_fields.h"
#include "platform/hex_and_decimal.h"

namespace {

constexpr char kFirstLine[] = "quillmoor-update-record 2";

}  // namespace

AnsiString FormatUpdateRecord(const UpdateRecord& record) {
  std::string out = std::string(kFirstLine) + "\n";
  out += "version " + HexField(record.version) + "\n";
  out += "serial " + std::to_string(record.serial) + "\n";
  out += std::string("system ") + (record.legacyOs ? "legacy" : "later") + "\n";
  out += "temp " + HexField(record.tempDir) + "\n";
  out += "package " + std::to_string(record.packageSize) + " " +
         (record.digestKind == DigestKind::Sha256 ? "sha256 " : "sha1 ") + HexField(record.packageDigest) + "\n";
  if (!record.keptFolder.empty()) out += "kept " + HexField(record.keptFolder) + "\n";
  if (!record.statement.empty()) out += "statement " + HexField(record.statement) + "\n";
  return out + "end\n";
}

std::optional<UpdateRecord> ParseUpdateRecord(const std::string& text) {
  if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0) return std::nullopt;  // cut short
  UpdateRecord record;
  // Every line once, in this order; the kept folder and the statement may be missing.
  static const char* const kOrder[] = {"version", "serial", "system", "temp", "package", "kept", "statement", "end"};
  size_t next = 0;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::vector<std::string> f = LineFields(line);
    const std::string& key = f[0];
    if (key == "statement" && next == 5) next = 6;  // no kept folder
    if (key == "end" && (next == 5 || next == 6)) next = 7;  // no statement
    if (next >= std::size(kOrder) || key != kOrder[next]) return std::nullopt;
    ++next;
    std::string bytes;
    uint64_t number = 0;
    if (key == "end" && f.size() == 1) {
      if (start != text.size()) return std::nullopt;  // nothing follows "end"
    } else if (key == "version" && f.size() == 2 && ParseLowerHex(f[1], &bytes)) {
      record.version = bytes;
    } else if (key == "serial" && f.size() == 2 && ParseFieldNumber(f[1], 0xFFFFFFFFu, &number)) {
      record.serial = static_cast<uint32_t>(number);
    } else if (key == "system" && f.size() == 2 && (f[1] == "legacy" || f[1] == "later")) {
      record.legacyOs = f[1] == "legacy";
    } else if (key == "temp" && f.size() == 2 && ParseLowerHex(f[1], &bytes) && !bytes.empty()) {
      record.tempDir = bytes;
    } else if (key == "package" && f.size() == 4 && ParseFieldNumber(f[1], UINT64_MAX, &number) &&
               (f[2] == "sha256" || f[2] == "sha1") && ParseLowerHex(f[3], &bytes)) {
      record.packageSize = number;
      record.digestKind = f[2] == "sha256" ? DigestKind::Sha256 : DigestKind::Sha1;
      record.packageDigest.assign(bytes.begin(), bytes.end());
      if (record.packageDigest.size() != DigestSize(record.digestKind)) return std::nullopt;
    } else if (key == "kept" && f.size() == 2 && ParseLowerHex(f[1], &bytes) && !bytes.empty()) {
      record.keptFolder = bytes;
    } else if (key == "statement" && f.size() == 2 && ParseLowerHex(f[1], &bytes) && !bytes.empty()) {
      record.statement = bytes;
    } else {
      return std::nullopt;
    }
  }
  if (next != std::size(kOrder)) return std::nullopt;
  return record;
}

