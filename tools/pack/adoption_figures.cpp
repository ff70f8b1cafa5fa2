#include "adoption_figures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

constexpr uint64_t kMsPerDay = 86400000;
// The longest version a statement can name, and the longest SID kept as it is.
constexpr size_t kMaxFieldBytes = 64;

int32_t DayOf(uint64_t milliseconds) { return static_cast<int32_t>(milliseconds / kMsPerDay); }

}  // namespace

AdoptionFigures::AdoptionFigures(int activeDays) : activeDays_(activeDays) {
  versions_.Number("");  // kUnkeptVersions: no version a release names is empty
  versionGroups_.push_back(0);
}
AdoptionFigures::~AdoptionFigures() = default;

uint32_t AdoptionFigures::SidNumber(std::string_view sid) { return sids_.NumberOrDigest(sid, kMaxFieldBytes); }

uint32_t AdoptionFigures::VersionNumber(std::string_view version) {
  if (version.empty() || version.size() > kMaxFieldBytes) return kUnkeptVersions;
  const uint32_t number = versions_.Number(version);
  if (number == versionGroups_.size()) versionGroups_.push_back(0);
  return number;
}

void AdoptionFigures::NoteRelease(std::string_view release, uint64_t milliseconds) {
  if (release.empty()) return;
  if (release != lastRelease_ || lastReleaseNumber_ == kNoRelease) {
    const size_t blank = release.find(' ');
    if (blank == std::string_view::npos) return;
    lastRelease_.assign(release);
    const uint32_t legacy = VersionNumber(release.substr(0, blank));
    const uint32_t later = VersionNumber(release.substr(blank + 1));
    if (legacy != kUnkeptVersions) versionGroups_[legacy] |= 1;
    if (later != kUnkeptVersions) versionGroups_[later] |= 2;
    // A statement names no version that is not kept: such a field is none
    // of the server's releases.
    lastReleaseNumber_ = kNoRelease;
    if (legacy == kUnkeptVersions || later == kUnkeptVersions) return;
    const auto [found, added] =
        releaseNumbers_.try_emplace(uint64_t{legacy} << 32 | later, static_cast<uint32_t>(releases_.size()));
    if (added) releases_.push_back(Release{legacy, later, milliseconds, 0});
    lastReleaseNumber_ = found->second;
  }
  if (lastReleaseNumber_ == kNoRelease) return;
  Release& seen = releases_[lastReleaseNumber_];
  seen.firstMilliseconds = std::min(seen.firstMilliseconds, milliseconds);
  ++seen.answered;
}

void AdoptionFigures::Add(const AccessLogLine& line) {
  const int32_t day = DayOf(line.milliseconds);
  switch (line.request) {
    case LogRequest::Check:
      if (line.status != 200) {
        ++failedChecks_;
      } else if (line.sid == "-" || line.sid.empty()) {
        ++checksWithoutSid_;
      } else {
        NoteRelease(line.release, line.milliseconds);
        checks_.push_back(Check{line.milliseconds, SidNumber(line.sid), VersionNumber(line.version)});
      }
      return;
    case LogRequest::Report: {
      // Whatever the status: a server without the report's location answers
      // 404 and logs it all the same.
      const UpdateReport report = ParseUpdateReport(line.query);
      if (report.sid.empty()) {
        ++reportsWithoutSid_;
      } else {
        reports_.push_back(
            Report{line.milliseconds, SidNumber(report.sid), VersionNumber(report.to), report.group, report.outcome});
      }
      return;
    }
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
  std::vector<InstallationDay> days = InstallationDays();
  CountChecks(days);
  CountReports();
  DrawCurves(days);
}

// Each installation's days, 16 bytes each, to be counted per day and
// version: a day of a million versions costs no tree of a million nodes.
std::vector<AdoptionFigures::InstallationDay> AdoptionFigures::InstallationDays() {
  std::stable_sort(checks_.begin(), checks_.end(),
                   [](const Check& a, const Check& b) { return a.milliseconds < b.milliseconds; });
  constexpr uint32_t kNone = UINT32_MAX;
  struct SidState {
    int32_t day = INT32_MIN;      // the day of its last check
    uint32_t version = kNone;     // the version of its last check
    bool cameBackToday = false;   // reported another version than before, this day
  };
  std::vector<InstallationDay> closed;
  std::vector<SidState> states(sids_.Count());
  const auto closeDay = [&](uint32_t sid, const SidState& state) {
    if (state.day != INT32_MIN) closed.push_back({state.day, sid, state.version, state.cameBackToday ? 1u : 0u});
  };
  for (const Check& check : checks_) {
    SidState& state = states[check.sid];
    const int32_t day = DayOf(check.milliseconds);
    if (day != state.day) {
      closeDay(check.sid, state);
      state.day = day;
      state.cameBackToday = false;
    }
    if (state.version != kNone && state.version != check.version) state.cameBackToday = true;
    state.version = check.version;
  }
  for (uint32_t sid = 0; sid < states.size(); ++sid) closeDay(sid, states[sid]);
  checks_.clear();
  checks_.shrink_to_fit();
  return closed;
}

void AdoptionFigures::CountChecks(std::vector<InstallationDay>& closed) {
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

// An installation counts once a day for each version it reported on: by
// its last report, so that one that failed and then finished the update at
// its next start that day counts as installed.
void AdoptionFigures::CountReports() {
  std::sort(reports_.begin(), reports_.end(), [](const Report& a, const Report& b) {
    const int32_t dayA = DayOf(a.milliseconds), dayB = DayOf(b.milliseconds);
    if (dayA != dayB) return dayA < dayB;
    if (a.version != b.version) return a.version < b.version;
    return a.sid != b.sid ? a.sid < b.sid : a.milliseconds < b.milliseconds;
  });
  OutcomeCounts byGroup[kReportGroups];
  for (size_t at = 0; at < reports_.size(); ++at) {
    const Report& report = reports_[at];
    const bool last = at + 1 == reports_.size();
    const Report* next = last ? nullptr : &reports_[at + 1];
    const bool sameDayAndVersion =
        next && DayOf(next->milliseconds) == DayOf(report.milliseconds) && next->version == report.version;
    if (!(sameDayAndVersion && next->sid == report.sid)) {
      ++byGroup[static_cast<int>(report.group)].byOutcome[static_cast<int>(report.outcome)];
    }
    if (!sameDayAndVersion) {
      DayFigures& figures = days_[DayOf(report.milliseconds)];
      for (int group = 0; group < kReportGroups; ++group) {
        if (byGroup[group].Reporting() > 0) {
          figures.outcomes.push_back(OutcomeRow{report.version, static_cast<ReportGroup>(group), byGroup[group]});
        }
        byGroup[group] = OutcomeCounts{};
      }
    }
  }
  reports_.clear();
  reports_.shrink_to_fit();
}

// The active installations of a day are those that checked in the window
// of activeDays_ days up to it; each is on the version of its last check
// in that window. An installation's day therefore counts from that day
// until its next checked day, or until the window has passed it.
void AdoptionFigures::DrawCurves(std::vector<InstallationDay>& closed) {
  if (days_.empty() || releases_.empty()) return;
  std::vector<uint32_t> order(releases_.size());
  for (uint32_t release = 0; release < order.size(); ++release) order[release] = release;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (releases_[a].answered != releases_[b].answered) return releases_[a].answered > releases_[b].answered;
    return releases_[a].firstMilliseconds < releases_[b].firstMilliseconds;
  });
  if (order.size() > kMaxCurves) order.resize(kMaxCurves);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return releases_[a].firstMilliseconds < releases_[b].firstMilliseconds;
  });
  // Which curves each version belongs to, a bit each.
  std::vector<uint16_t> curvesOf(versions_.Count(), 0);
  for (size_t curve = 0; curve < order.size(); ++curve) {
    const Release& release = releases_[order[curve]];
    for (uint32_t version : {release.legacy, release.later})
      if (version != kUnkeptVersions) curvesOf[version] |= static_cast<uint16_t>(1u << curve);
  }

  const int32_t firstDay = days_.begin()->first, lastDay = days_.rbegin()->first;
  const size_t span = static_cast<size_t>(lastDay - firstDay) + 2;
  // Differences from the day before: +1 where an installation's stretch on
  // a version begins, -1 the day after it ends.
  std::vector<int64_t> active(span, 0);
  std::vector<std::vector<int64_t>> on(order.size(), std::vector<int64_t>(span, 0));
  std::sort(closed.begin(), closed.end(), [](const InstallationDay& a, const InstallationDay& b) {
    return a.sid != b.sid ? a.sid < b.sid : a.day < b.day;
  });
  for (size_t at = 0; at < closed.size(); ++at) {
    const InstallationDay& day = closed[at];
    int32_t end = std::min(day.day + activeDays_ - 1, lastDay);
    if (at + 1 < closed.size() && closed[at + 1].sid == day.sid) end = std::min(end, closed[at + 1].day - 1);
    const size_t from = static_cast<size_t>(day.day - firstDay), past = static_cast<size_t>(end - firstDay) + 1;
    ++active[from];
    --active[past];
    for (size_t curve = 0; curve < order.size(); ++curve) {
      if ((curvesOf[day.version] >> curve & 1) == 0) continue;
      ++on[curve][from];
      --on[curve][past];
    }
  }
  closed.clear();
  closed.shrink_to_fit();
  for (size_t day = 1; day < span; ++day) {
    active[day] += active[day - 1];
    for (auto& counts : on) counts[day] += counts[day - 1];
  }

  for (size_t curve = 0; curve < order.size(); ++curve) {
    const Release& release = releases_[order[curve]];
    AdoptionCurve drawn;
    drawn.legacy = release.legacy;
    drawn.later = release.later;
    drawn.published = DayOf(release.firstMilliseconds);
    drawn.answered = release.answered;
    for (int32_t day = drawn.published; day <= lastDay; ++day) {
      const size_t at = static_cast<size_t>(day - firstDay);
      const uint64_t activeThen = static_cast<uint64_t>(active[at]), onThen = static_cast<uint64_t>(on[curve][at]);
      const int since = day - drawn.published;
      if (drawn.daysTo50 < 0 && activeThen > 0 && onThen * 2 >= activeThen) drawn.daysTo50 = since;
      if (drawn.daysTo90 < 0 && activeThen > 0 && onThen * 10 >= activeThen * 9) drawn.daysTo90 = since;
      drawn.activeAndOn.emplace_back(activeThen, onThen);
    }
    curves_.push_back(std::move(drawn));
  }
}

const VersionDay* DayFigures::Find(uint32_t version) const {
  const auto found = std::lower_bound(versions.begin(), versions.end(), version,
                                      [](const auto& entry, uint32_t wanted) { return entry.first < wanted; });
  return found != versions.end() && found->first == version ? &found->second : nullptr;
}

OutcomeCounts DayFigures::OutcomesOf(uint32_t version) const {
  OutcomeCounts sum;
  for (const OutcomeRow& row : outcomes)
    if (row.version == version) sum.Add(row.counts);
  return sum;
}

std::string AdoptionFigures::GroupOf(uint32_t version) const {
  switch (versionGroups_[version]) {
    case 1: return "legacy";
    case 2: return "later";
    case 3: return "both";
    default: return "-";
  }
}

std::string PercentText(uint64_t part, uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string DayText(int32_t day) {
  const std::time_t seconds = static_cast<std::time_t>(day) * 86400;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}
