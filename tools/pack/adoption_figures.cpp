#include "adoption_figures.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace {

constexpr uint64_t kMsPerDay = 86400000;
// The longest version a statement can name, and the longest SID kept as it is.
constexpr size_t kMaxFieldBytes = 64;

}  // namespace

AdoptionFigures::AdoptionFigures() {
  versions_.Number("");  // kUnkeptVersions: no version a release names is empty
  versionGroups_.push_back(0);
}
AdoptionFigures::~AdoptionFigures() = default;

uint32_t AdoptionFigures::SidNumber(std::string_view sid) {
  if (sid.size() <= kMaxFieldBytes) return sids_.Number(sid);
  // A byte no SID in nginx's log holds (it writes control bytes as \xHH),
  // then 128 bits of digest.
  char digest[17] = {'\x01'};
  const uint64_t halves[2] = {MixedHash(sid), MixedHash(sid, 0x84222325CBF29CE4ull)};
  for (int half = 0; half < 2; ++half)
    for (int byte = 0; byte < 8; ++byte) digest[1 + half * 8 + byte] = static_cast<char>(halves[half] >> (byte * 8));
  return sids_.Number(std::string_view(digest, sizeof digest));
}

uint32_t AdoptionFigures::VersionNumber(std::string_view version) {
  if (version.empty() || version.size() > kMaxFieldBytes) return kUnkeptVersions;
  const uint32_t number = versions_.Number(version);
  if (number == versionGroups_.size()) versionGroups_.push_back(0);
  return number;
}

void AdoptionFigures::NoteRelease(std::string_view release) {
  if (release.empty() || release == lastRelease_) return;
  lastRelease_.assign(release);
  const size_t blank = release.find(' ');
  if (blank == std::string_view::npos) return;
  const uint32_t legacy = VersionNumber(release.substr(0, blank));
  const uint32_t later = VersionNumber(release.substr(blank + 1));
  if (legacy != kUnkeptVersions) versionGroups_[legacy] |= 1;
  if (later != kUnkeptVersions) versionGroups_[later] |= 2;
}

void AdoptionFigures::Add(const AccessLogLine& line) {
  const int32_t day = static_cast<int32_t>(line.milliseconds / kMsPerDay);
  switch (line.request) {
    case LogRequest::Check:
      if (line.status != 200) {
        ++failedChecks_;
      } else if (line.sid == "-" || line.sid.empty()) {
        ++checksWithoutSid_;
      } else {
        NoteRelease(line.release);
        checks_.push_back(Check{line.milliseconds, SidNumber(line.sid), VersionNumber(line.version)});
      }
      return;
    case LogRequest::LegacyDownload:
    case LogRequest::LaterDownload: {
      if (line.status != 200 && line.status != 206) return;
      const int group = line.request == LogRequest::LegacyDownload ? 0 : 1;
      DayFigures& figures = days_[day];
      ++figures.downloadsBegun[group];
      if (line.complete) ++figures.downloadsComplete[group];
      return;
    }
    case LogRequest::Other:
      ++otherRequests_;
      return;
  }
}

void AdoptionFigures::Finish() {
  std::stable_sort(checks_.begin(), checks_.end(),
                   [](const Check& a, const Check& b) { return a.milliseconds < b.milliseconds; });
  constexpr uint32_t kNone = UINT32_MAX;
  struct SidState {
    int32_t day = INT32_MIN;      // the day of its last check
    uint32_t version = kNone;     // the version of its last check
    bool cameBackToday = false;   // reported another version than before, this day
  };
  // Each installation's days as 12 bytes, then counted per day and version:
  // a day of a million versions costs no tree of a million nodes.
  struct InstallationDay {
    int32_t day;
    uint32_t version;
    uint32_t cameBack;
  };
  std::vector<InstallationDay> closed;
  {
    std::vector<SidState> states(sids_.Count());
    const auto closeDay = [&](const SidState& state) {
      if (state.day != INT32_MIN) closed.push_back({state.day, state.version, state.cameBackToday ? 1u : 0u});
    };
    for (const Check& check : checks_) {
      SidState& state = states[check.sid];
      const int32_t day = static_cast<int32_t>(check.milliseconds / kMsPerDay);
      if (day != state.day) {
        closeDay(state);
        state.day = day;
        state.cameBackToday = false;
      }
      if (state.version != kNone && state.version != check.version) state.cameBackToday = true;
      state.version = check.version;
    }
    for (const SidState& state : states) closeDay(state);
  }
  checks_.clear();
  checks_.shrink_to_fit();
  std::sort(closed.begin(), closed.end(), [](const InstallationDay& a, const InstallationDay& b) {
    return a.day != b.day ? a.day < b.day : a.version < b.version;
  });
  for (size_t at = 0; at < closed.size();) {
    DayFigures& figures = days_[closed[at].day];
    VersionDay counts;
    const size_t first = at;
    for (; at < closed.size() && closed[at].day == closed[first].day && closed[at].version == closed[first].version;
         ++at) {
      ++counts.installations;
      counts.cameBack += closed[at].cameBack;
    }
    figures.versions.emplace_back(closed[first].version, counts);
    figures.installations += counts.installations;
    figures.cameBack += counts.cameBack;
  }
}

const VersionDay* DayFigures::Find(uint32_t version) const {
  const auto found = std::lower_bound(versions.begin(), versions.end(), version,
                                      [](const auto& entry, uint32_t wanted) { return entry.first < wanted; });
  return found != versions.end() && found->first == version ? &found->second : nullptr;
}

std::string AdoptionFigures::GroupOf(uint32_t version) const {
  switch (versionGroups_[version]) {
    case 1: return "legacy";
    case 2: return "later";
    case 3: return "both";
    default: return "-";
  }
}

std::string DayText(int32_t day) {
  const std::time_t seconds = static_cast<std::time_t>(day) * 86400;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}
