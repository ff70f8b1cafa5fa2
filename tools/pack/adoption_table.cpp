// The figures of quillmoor-pack stats as text for the terminal, or
// tab-separated for a spreadsheet: one table after the other, each TSV table
// under a row of column titles whose first field is "table".
#include <algorithm>

#include "adoption_report.h"
#include "shown_versions.h"

namespace {

const char* const kDownloadGroups[2] = {"legacy", "later"};

// A day's check counts by shown version, the rest under kOtherVersions.
std::vector<std::pair<uint32_t, VersionDay>> CheckRows(const AdoptionFigures& figures, const DayFigures& day,
                                                       const std::vector<uint32_t>& shown) {
  std::vector<std::pair<uint32_t, VersionDay>> rows;
  VersionDay other;
  for (const auto& [version, counts] : day.versions) {
    if (IsShown(shown, version)) {
      rows.emplace_back(version, counts);
    } else {
      other.installations += counts.installations;
      other.cameBack += counts.cameBack;
    }
  }
  std::sort(rows.begin(), rows.end(),
            [&](const auto& a, const auto& b) { return figures.VersionName(a.first) < figures.VersionName(b.first); });
  if (other.installations > 0) rows.emplace_back(kOtherVersions, other);
  return rows;
}

// A day's report counts by shown version and group, the rest under
// kOtherVersions by group.
std::vector<OutcomeRow> ReportRows(const AdoptionFigures& figures, const DayFigures& day,
                                   const std::vector<uint32_t>& shown) {
  std::vector<OutcomeRow> rows;
  OutcomeRow other[kReportGroups];
  for (int group = 0; group < kReportGroups; ++group)
    other[group] = {kOtherVersions, static_cast<ReportGroup>(group), {}};
  for (const OutcomeRow& row : day.outcomes) {
    if (IsShown(shown, row.version)) {
      rows.push_back(row);
    } else {
      other[static_cast<int>(row.group)].counts.Add(row.counts);
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const OutcomeRow& a, const OutcomeRow& b) {
    return figures.VersionName(a.version) < figures.VersionName(b.version);
  });
  for (const OutcomeRow& row : other)
    if (row.counts.Reporting() > 0) rows.push_back(row);
  return rows;
}

std::string Padded(const std::string& text, size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

std::string DaysOrDash(int days) { return days < 0 ? "-" : std::to_string(days); }

void PrintTabSeparated(std::ostream& out, const AdoptionFigures& figures, const std::vector<uint32_t>& checked,
                       const std::vector<uint32_t>& reported) {
  out << "table\tday\tversion\tgroup\tinstallations\tcame_back\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    for (const auto& [version, counts] : CheckRows(figures, figuresOfDay, checked)) {
      out << "checks\t" << DayText(day) << '\t' << VersionLabel(figures, version) << '\t'
          << (version == kOtherVersions ? "-" : figures.GroupOf(version)) << '\t' << counts.installations << '\t'
          << counts.cameBack << '\n';
    }
    out << "checks\t" << DayText(day) << "\tall\t-\t" << figuresOfDay.installations << '\t' << figuresOfDay.cameBack
        << '\n';
    for (int group = 0; group < 2; ++group) {
      out << "downloads\t" << DayText(day) << '\t' << kDownloadGroups[group] << '\t' << kDownloadGroups[group] << '\t'
          << figuresOfDay.downloadsComplete[group] << '\t' << figuresOfDay.downloadsBegun[group] << '\n';
    }
  }
  out << "table\tday\tversion\tgroup\tinstalled\tfailed\tundone";
  for (int outcome = kFirstFailure; outcome < kUpdateOutcomes; ++outcome)
    out << "\tfailed_" << OutcomeName(static_cast<UpdateOutcome>(outcome));
  out << '\n';
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    for (const OutcomeRow& row : ReportRows(figures, figuresOfDay, reported)) {
      out << "outcomes\t" << DayText(day) << '\t' << VersionLabel(figures, row.version) << '\t'
          << ReportGroupName(row.group) << '\t' << row.counts.Installed() << '\t' << row.counts.Failed() << '\t'
          << row.counts.Undone();
      for (int outcome = kFirstFailure; outcome < kUpdateOutcomes; ++outcome)
        out << '\t' << row.counts.byOutcome[outcome];
      out << '\n';
    }
  }
  out << "table\trelease\tpublished\tday\tactive\ton_release\tshare_percent\n";
  for (const AdoptionCurve& curve : figures.Adoption()) {
    for (size_t day = 0; day < curve.activeAndOn.size(); ++day) {
      const auto [active, on] = curve.activeAndOn[day];
      out << "adoption\t" << ReleaseLabel(figures, curve) << '\t' << DayText(curve.published) << '\t' << day << '\t'
          << active << '\t' << on << '\t' << PercentText(on, active) << '\n';
    }
  }
  out << "table\trelease\tpublished\tdays_to_50\tdays_to_90\n";
  for (const AdoptionCurve& curve : figures.Adoption()) {
    out << "adoption_reached\t" << ReleaseLabel(figures, curve) << '\t' << DayText(curve.published) << '\t'
        << DaysOrDash(curve.daysTo50) << '\t' << DaysOrDash(curve.daysTo90) << '\n';
  }
}

void PrintChecks(std::ostream& out, const AdoptionFigures& figures, const std::vector<uint32_t>& shown) {
  out << "Installations (distinct SIDs) that checked, by day (UTC) and the version they reported last that day;\n"
         "\"came back\": those that had reported another version before (they installed an update).\n\n";
  out << "day         " << Padded("version", 12, false) << Padded("group", 8, false)
      << Padded("installations", 15, true) << Padded("came back", 11, true) << "\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    for (const auto& [version, counts] : CheckRows(figures, figuresOfDay, shown)) {
      out << DayText(day) << "  " << Padded(VersionLabel(figures, version), 11, false) << " "
          << Padded(version == kOtherVersions ? "-" : figures.GroupOf(version), 8, false)
          << Padded(std::to_string(counts.installations), 15, true) << Padded(std::to_string(counts.cameBack), 11, true)
          << "\n";
    }
    out << DayText(day) << "  " << Padded("all", 20, false)
        << Padded(std::to_string(figuresOfDay.installations), 15, true)
        << Padded(std::to_string(figuresOfDay.cameBack), 11, true) << "\n";
  }
}

void PrintOutcomes(std::ostream& out, const AdoptionFigures& figures, const std::vector<uint32_t>& shown) {
  out << "\nUpdate outcomes the updaters reported, by day (UTC), the version the update brought or tried to\n"
         "bring and the group the updater named: installations (distinct SIDs) by their last report that day;\n"
         "failures by the unattended mode's exit code.\n\n"
      << "day         " << Padded("version", 12, false) << Padded("group", 8, false) << Padded("installed", 11, true)
      << Padded("failed", 9, true) << Padded("undone", 9, true) << "  failed by exit code\n";
  bool any = false;
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    for (const OutcomeRow& row : ReportRows(figures, figuresOfDay, shown)) {
      any = true;
      out << DayText(day) << "  " << Padded(VersionLabel(figures, row.version), 11, false) << " "
          << Padded(ReportGroupName(row.group), 8, false) << Padded(std::to_string(row.counts.Installed()), 11, true)
          << Padded(std::to_string(row.counts.Failed()), 9, true)
          << Padded(std::to_string(row.counts.Undone()), 9, true) << "  "
          << (row.counts.Failed() > 0 ? FailuresByCode(row.counts) : "-") << "\n";
    }
  }
  if (!any) out << "(no update reports in these logs)\n";
}

void PrintDownloads(std::ostream& out, const AdoptionFigures& figures) {
  out << "\nPackage downloads by day (UTC): complete (begun)\n\n"
      << "day         " << Padded("legacy DW1006.DL", 20, true) << Padded("later DW1007B.DL", 20, true) << "\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    out << DayText(day) << "  ";
    for (int group = 0; group < 2; ++group) {
      out << Padded(std::to_string(figuresOfDay.downloadsComplete[group]) + " (" +
                        std::to_string(figuresOfDay.downloadsBegun[group]) + ")",
                    20, true);
    }
    out << "\n";
  }
}

void PrintAdoption(std::ostream& out, const AdoptionFigures& figures) {
  out << "\nAdoption of each release: of the installations active in the " << figures.ActiveDays()
      << " days up to a day (they checked in\nthem), the share whose last check reported one of its versions, by day "
         "since its publish (the\nfirst check answered with it in these logs).\n\n"
      << Padded("release (legacy later)", 24, false) << Padded("published", 12, false) << Padded("day", 4, true)
      << Padded("active", 10, true) << Padded("on it", 10, true) << Padded("share", 10, true) << "\n";
  for (const AdoptionCurve& curve : figures.Adoption()) {
    for (size_t day = 0; day < curve.activeAndOn.size(); ++day) {
      const auto [active, on] = curve.activeAndOn[day];
      out << Padded(ReleaseLabel(figures, curve), 23, false) << " " << Padded(DayText(curve.published), 12, false)
          << Padded(std::to_string(day), 4, true) << Padded(std::to_string(active), 10, true)
          << Padded(std::to_string(on), 10, true) << Padded(PercentText(on, active) + " %", 10, true) << "\n";
    }
  }
  if (figures.Adoption().empty()) out << "(no check answered with a release in these logs)\n";
  out << "\n";
  for (const AdoptionCurve& curve : figures.Adoption()) {
    const auto reached = [&](int days) {
      return days < 0 ? "not within the " + std::to_string(curve.activeAndOn.size()) + " days of these logs"
                      : "on day " + std::to_string(days) + " (" + DayText(curve.published + days) + ")";
    };
    out << ReleaseLabel(figures, curve) << ", published " << DayText(curve.published) << ": 50 % "
        << reached(curve.daysTo50) << ", 90 % " << reached(curve.daysTo90) << "\n";
  }
}

}  // namespace

void PrintAdoptionTable(std::ostream& out, const AdoptionFigures& figures, const ReportChoice& choice) {
  const std::vector<uint32_t> checked = ShownVersions(figures, CheckTotals(figures), choice.versions, false);
  const std::vector<uint32_t> reported = ShownVersions(figures, ReportTotals(figures), choice.versions, false);
  if (choice.tabSeparated) {
    PrintTabSeparated(out, figures, checked, reported);
    return;
  }
  PrintChecks(out, figures, checked);
  PrintOutcomes(out, figures, reported);
  PrintDownloads(out, figures);
  PrintAdoption(out, figures);
  out << "\ndistinct installations in these logs: " << figures.distinctInstallations()
      << "; checks without a SID: " << figures.checksWithoutSid()
      << "; checks not answered with 200: " << figures.failedChecks()
      << "; reports without a SID: " << figures.reportsWithoutSid() << "; other requests: " << figures.otherRequests()
      << "\n";
}
