#include "shown_versions.h"

#include <algorithm>

std::vector<uint64_t> CheckTotals(const AdoptionFigures& figures) {
  std::vector<uint64_t> totals(figures.VersionCount(), 0);
  for (const auto& [day, figuresOfDay] : figures.Days())
    for (const auto& [version, counts] : figuresOfDay.versions) totals[version] += counts.installations;
  return totals;
}

std::vector<uint64_t> ReportTotals(const AdoptionFigures& figures) {
  std::vector<uint64_t> totals(figures.VersionCount(), 0);
  for (const auto& [day, figuresOfDay] : figures.Days())
    for (const OutcomeRow& row : figuresOfDay.outcomes) totals[row.version] += row.counts.Reporting();
  return totals;
}

std::vector<uint32_t> ShownVersions(const AdoptionFigures& figures, const std::vector<uint64_t>& totals, size_t count,
                                    bool publishedOnly) {
  std::vector<uint32_t> order;
  for (uint32_t version = 0; version < totals.size(); ++version) {
    if (totals[version] > 0 && version != AdoptionFigures::kUnkeptVersions &&
        (!publishedOnly || figures.Published(version)))
      order.push_back(version);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return totals[a] != totals[b] ? totals[a] > totals[b] : figures.VersionName(a) < figures.VersionName(b);
  });
  if (order.size() > count) order.resize(count);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return figures.VersionName(a) < figures.VersionName(b); });
  return order;
}

bool IsShown(const std::vector<uint32_t>& shown, uint32_t version) {
  return std::find(shown.begin(), shown.end(), version) != shown.end();
}

std::string ShownVersion(std::string_view version) {
  std::string shown;
  for (char c : version.substr(0, 64)) {
    const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                      c == '_' || c == '+' || c == '-';
    shown += safe ? c : '?';
  }
  return shown;
}

std::string VersionLabel(const AdoptionFigures& figures, uint32_t version) {
  return version == kOtherVersions ? "other" : ShownVersion(figures.VersionName(version));
}

std::string ReleaseLabel(const AdoptionFigures& figures, const AdoptionCurve& curve) {
  return VersionLabel(figures, curve.legacy) + " " + VersionLabel(figures, curve.later);
}
