#include "update_report.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX as its byte; a '%' that no two hex digits follow stays as it is.
std::string PercentDecoded(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '%' && at + 2 < value.size()) {
      const int high = HexDigit(value[at + 1]), low = HexDigit(value[at + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
        continue;
      }
    }
    bytes += value[at];
  }
  return bytes;
}

UpdateOutcome OutcomeOfCode(std::string_view code) {
  struct Known {
    std::string_view code;
    UpdateOutcome outcome;
  };
  static constexpr Known kKnown[] = {{"11", UpdateOutcome::Installed}, {"12", UpdateOutcome::Installed},
                                     {"13", UpdateOutcome::Installed}, {"45", UpdateOutcome::Undone},
                                     {"40", UpdateOutcome::Failed40},  {"41", UpdateOutcome::Failed41},
                                     {"42", UpdateOutcome::Failed42},  {"43", UpdateOutcome::Failed43},
                                     {"44", UpdateOutcome::Failed44},  {"50", UpdateOutcome::Failed50}};
  for (const Known& known : kKnown)
    if (known.code == code) return known.outcome;
  return UpdateOutcome::FailedOther;
}

}  // namespace

UpdateReport ParseUpdateReport(std::string_view query) {
  UpdateReport report;
  // The first of each name counts, as nginx's $arg_ takes the first.
  bool seenSid = false, seenTo = false, seenGroup = false, seenOutcome = false;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, equals), value = pair.substr(equals + 1);
    if (name == "SID" && !seenSid) {
      seenSid = true;
      report.sid = PercentDecoded(value);
    } else if (name == "To" && !seenTo) {
      seenTo = true;
      report.to = PercentDecoded(value);
    } else if (name == "Group" && !seenGroup) {
      seenGroup = true;
      const std::string group = PercentDecoded(value);
      report.group = group == "legacy"  ? ReportGroup::Legacy
                     : group == "later" ? ReportGroup::Later
                                        : ReportGroup::Unknown;
    } else if (name == "Outcome" && !seenOutcome) {
      seenOutcome = true;
      report.outcome = OutcomeOfCode(PercentDecoded(value));
    }
  }
  return report;
}

uint64_t OutcomeCounts::Failed() const {
  uint64_t failed = 0;
  for (int outcome = kFirstFailure; outcome < kUpdateOutcomes; ++outcome) failed += byOutcome[outcome];
  return failed;
}

void OutcomeCounts::Add(const OutcomeCounts& more) {
  for (int outcome = 0; outcome < kUpdateOutcomes; ++outcome) byOutcome[outcome] += more.byOutcome[outcome];
}

std::string FailuresByCode(const OutcomeCounts& counts) {
  std::string text;
  for (int outcome = kFirstFailure; outcome < kUpdateOutcomes; ++outcome) {
    if (counts.byOutcome[outcome] == 0) continue;
    if (!text.empty()) text += ' ';
    text +=
        std::string(OutcomeName(static_cast<UpdateOutcome>(outcome))) + ":" + std::to_string(counts.byOutcome[outcome]);
  }
  return text;
}

const char* OutcomeName(UpdateOutcome outcome) {
  static constexpr const char* kNames[kUpdateOutcomes] = {"installed", "undone", "40", "41",   "42",
                                                          "43",        "44",     "50", "other"};
  return kNames[static_cast<int>(outcome)];
}

const char* ReportGroupName(ReportGroup group) {
  switch (group) {
    case ReportGroup::Legacy:
      return "legacy";
    case ReportGroup::Later:
      return "later";
    default:
      return "-";
  }
}
