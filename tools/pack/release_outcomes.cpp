#include "release_outcomes.h"

#include <algorithm>

namespace {

// The longest SID kept as it is, as the stats keep them.
constexpr size_t kMaxSidBytes = 64;

}  // namespace

ReleaseOutcomes::ReleaseOutcomes(const RolloutVersions& versions)
    : versions_(versions), newRelease_(versions.next[0] + " " + versions.next[1]) {}

void ReleaseOutcomes::Add(const AccessLogLine& line) {
  if (line.request == LogRequest::Check) {
    if (line.status == 200 && line.release == newRelease_) firstOffer_ = std::min(firstOffer_, line.milliseconds);
    return;
  }
  if (line.request != LogRequest::Report) return;
  const UpdateReport report = ParseUpdateReport(line.query);
  if (report.sid.empty() || report.group == ReportGroup::Unknown) return;
  const int group = static_cast<int>(report.group);
  if (report.to != versions_.next[group] || versions_.next[group] == versions_.current[group]) return;
  reports_.push_back(Report{line.milliseconds, sids_.NumberOrDigest(report.sid, kMaxSidBytes),
                            static_cast<uint8_t>(group), report.outcome});
}

std::vector<GroupOutcomes> ReleaseOutcomes::Count() const {
  std::vector<GroupOutcomes> groups(2);
  for (int group = 0; group < 2; ++group) groups[group].judged = versions_.next[group] != versions_.current[group];
  std::vector<Report> since;
  for (const Report& report : reports_)
    if (report.milliseconds >= firstOffer_) since.push_back(report);
  std::sort(since.begin(), since.end(), [](const Report& a, const Report& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.sid != b.sid ? a.sid < b.sid : a.milliseconds < b.milliseconds;
  });
  for (size_t at = 0; at < since.size(); ++at) {
    const bool lastOfItsInstallation =
        at + 1 == since.size() || since[at + 1].group != since[at].group || since[at + 1].sid != since[at].sid;
    if (lastOfItsInstallation) ++groups[since[at].group].counts.byOutcome[static_cast<int>(since[at].outcome)];
  }
  return groups;
}
