#include "client/update_statement.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "platform/hex_and_decimal.h"

namespace {

constexpr size_t kMaxFieldBytes = 64;
AnsiString ClaimLine(const char* group, const PackageClaim& claim) {
  return AnsiString(group) + " " + claim.version + " " + claim.path + " " + std::to_string(claim.size) + " " +
         LowerHex(claim.sha256.data(), claim.sha256.size()) + " " + LowerHex(claim.sha1.data(), claim.sha1.size()) +
         "\n";
}

// Exactly size bytes of lower-case hex.
template <size_t N>
bool ParseDigest(std::string_view text, std::array<uint8_t, N>* out) {
  std::string bytes;
  if (text.size() != 2 * N || !ParseLowerHex(text, &bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), out->begin());
  return true;
}

bool ParseSignature(std::string_view text, std::vector<uint8_t>* out) {
  std::string bytes;
  if (text.empty() || text.size() / 2 > kMaxSignatureBytes || !ParseLowerHex(text, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// Decimal without sign or leading zeros, from 1 to max.
bool ParseCount(std::string_view text, uint64_t max, uint32_t* out) {
  uint64_t value = 0;
  if (text.empty() || text[0] == '0' || !ParseDecimal(text, max, &value)) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// Splits a line into fields at single blanks; false on an empty field.
bool SplitFields(std::string_view line, std::vector<std::string_view>* fields) {
  fields->clear();
  size_t start = 0;
  for (;;) {
    const size_t blank = line.find(' ', start);
    std::string_view field = line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (field.empty()) return false;
    fields->push_back(field);
    if (blank == std::string_view::npos) return true;
    start = blank + 1;
  }
}

// Reads the statement line by line. Line() takes the next whole line and
// checks its keyword and number of fields; Check() judges a field. Either
// one's false return leaves the outcome in state_.
class StatementReader {
 public:
  explicit StatementReader(std::string_view text) : text_(text) {}

  StatementRead Read(UpdateStatement* s, std::string_view* signedPart) {
    if (!Line("quillmoor-statement", 2) || !Check(f_[1] == "1")) return state_;
    if (!Line("product", 2) || !Check(IsStatementField(f_[1]))) return state_;
    s->product = AnsiString(f_[1]);
    if (!Line("status", 2) || !Check(IsStatementField(f_[1]))) return state_;
    s->status = AnsiString(f_[1]);
    if (!Line("legacy", 6) || !Check(ReadClaim(&s->legacy))) return state_;
    if (!Line("later", 6) || !Check(ReadClaim(&s->later))) return state_;
    if (!Line("serial", 2) || !Check(ParseCount(f_[1], kMaxSerial, &s->serial))) return state_;
    if (!Line("expires", 2) || !Check(ParseCount(f_[1], kMaxSerial, &s->expires))) return state_;
    const size_t signedEnd = at_;
    if (!Line("signature-sha256", 2) || !Check(ParseSignature(f_[1], &s->sha256Signature))) return state_;
    if (!Line("signature-sha1", 2) || !Check(ParseSignature(f_[1], &s->sha1Signature))) return state_;
    if (!LastLine("end")) return state_;
    *signedPart = text_.substr(0, signedEnd);
    return StatementRead::Complete;
  }

 private:
  static constexpr uint64_t kMaxSerial = std::numeric_limits<uint32_t>::max();

  bool Line(const char* keyword, size_t count) {
    const size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) {
      state_ = StatementRead::Incomplete;
      return false;
    }
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return Check(SplitFields(line, &f_) && f_.size() == count && f_[0] == keyword);
  }

  // The last line may lack its LF where the text ends right after it: a
  // body kept in a shell variable, or served by a tool that trims the final
  // newline, loses it, and no signature covers this line.
  bool LastLine(const char* keyword) {
    if (text_.find('\n', at_) == std::string_view::npos && text_.substr(at_) == keyword) {
      at_ = text_.size();
      return true;
    }
    return Line(keyword, 1);
  }

  bool Check(bool good) {
    if (!good) state_ = StatementRead::Malformed;
    return good;
  }

  bool ReadClaim(PackageClaim* claim) const {
    if (!IsStatementField(f_[1]) || !IsStatementField(f_[2])) return false;
    claim->version = AnsiString(f_[1]);
    claim->path = AnsiString(f_[2]);
    return ParseCount(f_[3], std::numeric_limits<int32_t>::max(), &claim->size) && ParseDigest(f_[4], &claim->sha256) &&
           ParseDigest(f_[5], &claim->sha1);
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<std::string_view> f_;
  StatementRead state_ = StatementRead::Malformed;
};

}  // namespace

bool IsStatementField(std::string_view text) {
  if (text.empty() || text.size() > kMaxFieldBytes) return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '\\' || c == '$') return false;
  }
  for (const char* marker : {"ret=", "####", "%%%%", "!!!!"}) {
    if (text.find(marker) != std::string_view::npos) return false;
  }
  return true;
}

AnsiString SignedStatementPart(const UpdateStatement& statement) {
  return AnsiString(kStatementFirstLine) + "product " + statement.product + "\n" + "status " + statement.status +
         "\n" + ClaimLine("legacy", statement.legacy) + ClaimLine("later", statement.later) + "serial " +
         std::to_string(statement.serial) + "\n" + "expires " + std::to_string(statement.expires) + "\n";
}

AnsiString FormatStatement(const UpdateStatement& statement) {
  return SignedStatementPart(statement) + "signature-sha256 " +
         LowerHex(statement.sha256Signature.data(), statement.sha256Signature.size()) + "\nsignature-sha1 " +
         LowerHex(statement.sha1Signature.data(), statement.sha1Signature.size()) + "\nend\n";
}

StatementRead ReadStatement(std::string_view text, UpdateStatement* statement, std::string_view* signedPart) {
  UpdateStatement read;
  std::string_view part;
  StatementRead result = StatementReader(text).Read(&read, &part);
  if (result == StatementRead::Complete) {
    *statement = std::move(read);
    *signedPart = part;
  }
  return result;
}
