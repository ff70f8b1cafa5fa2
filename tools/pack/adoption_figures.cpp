#include "adoption_figures.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace {

constexpr uint64_t kMsPerDay = 86400000;

// FNV-1a over the bytes, then mixed: SIDs are short and alike ("HB-00042").
uint64_t HashOf(std::string_view bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  hash ^= hash >> 31;
  hash *= 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

}  // namespace

AdoptionFigures::AdoptionFigures() : sidSlots_(1u << 16, 0) { sidOffsets_.push_back(0); }
AdoptionFigures::~AdoptionFigures() = default;

uint32_t AdoptionFigures::SidNumber(std::string_view sid) {
  // The table holds at most half its slots; each slot keeps the hash's high
  // half beside the SID's number, so most probes compare no bytes.
  if ((uint64_t{sidCount_} + 1) * 2 > sidSlots_.size()) {
    std::vector<uint64_t> bigger(sidSlots_.size() * 2, 0);
    for (uint64_t slot : sidSlots_) {
      if (slot == 0) continue;
      const uint32_t number = static_cast<uint32_t>(slot) - 1;
      const std::string_view bytes(sidBytes_.data() + sidOffsets_[number], sidOffsets_[number + 1] - sidOffsets_[number]);
      for (size_t at = HashOf(bytes) & (bigger.size() - 1);; at = (at + 1) & (bigger.size() - 1)) {
        if (bigger[at] == 0) {
          bigger[at] = slot;
          break;
        }
      }
    }
    sidSlots_.swap(bigger);
  }
  const uint64_t hash = HashOf(sid);
  const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  for (size_t at = hash & (sidSlots_.size() - 1);; at = (at + 1) & (sidSlots_.size() - 1)) {
    const uint64_t slot = sidSlots_[at];
    if (slot == 0) {
      if (sidBytes_.size() + sid.size() > UINT32_MAX) {
        throw std::length_error("more distinct SIDs than 4 GiB of their bytes; read fewer logs at once");
      }
      sidBytes_.append(sid);
      sidOffsets_.push_back(static_cast<uint32_t>(sidBytes_.size()));
      sidSlots_[at] = tag | (uint64_t{sidCount_} + 1);
      return sidCount_++;
    }
    if ((slot & 0xFFFFFFFF00000000ull) != tag) continue;
    const uint32_t number = static_cast<uint32_t>(slot) - 1;
    if (std::string_view(sidBytes_.data() + sidOffsets_[number], sidOffsets_[number + 1] - sidOffsets_[number]) == sid)
      return number;
  }
}

uint32_t AdoptionFigures::VersionNumber(std::string_view version) {
  auto found = versionNumbers_.find(std::string(version));
  if (found != versionNumbers_.end()) return found->second;
  const uint32_t number = static_cast<uint32_t>(versionNames_.size());
  versionNames_.emplace_back(version);
  versionGroups_.push_back(0);
  versionNumbers_.emplace(std::string(version), number);
  return number;
}

void AdoptionFigures::NoteRelease(std::string_view release) {
  if (release.empty() || releasesSeen_.count(std::string(release))) return;
  releasesSeen_.emplace(std::string(release), true);
  const size_t blank = release.find(' ');
  if (blank == std::string_view::npos) return;
  versionGroups_[VersionNumber(release.substr(0, blank))] |= 1;
  versionGroups_[VersionNumber(release.substr(blank + 1))] |= 2;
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
  std::vector<SidState> states(sidCount_);
  const auto closeDay = [&](const SidState& state) {
    if (state.day == INT32_MIN) return;
    DayFigures& figures = days_[state.day];
    VersionDay& version = figures.versions[state.version];
    ++version.installations;
    ++figures.installations;
    if (state.cameBackToday) {
      ++version.cameBack;
      ++figures.cameBack;
    }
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
  checks_.clear();
  checks_.shrink_to_fit();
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
