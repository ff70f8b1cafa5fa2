// The chart of quillmoor-pack stats: four plots drawn by gnuplot from two
// data files beside the chart, by a script that is the tool's own text.
#include "adoption_report.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bounded_process.h"
#include "shown_versions.h"

namespace {

constexpr int kGnuplotBoundSeconds = 120;
constexpr size_t kMostCharted = 10;

// The figures by day beside the chart: a row of column titles (the only
// place a version's name goes, read by gnuplot as a title, never as a
// command), then one row a day: the installations of each charted version,
// the rest, those that came back, the complete downloads, and the
// installations whose last report was a failure or an undo, by charted
// version and the rest.
bool WriteDailyData(const std::string& path, const AdoptionFigures& figures, const std::vector<uint32_t>& checked,
                    const std::vector<uint32_t>& reported) {
  std::ofstream out(path, std::ios::trunc);
  out << "day";
  for (uint32_t version : checked)
    out << '\t' << VersionLabel(figures, version) << " (" << figures.GroupOf(version) << ")";
  out << "\tother versions\tcame back on another version\tdownloads DW1006.DL (legacy)\t"
         "downloads DW1007B.DL (later)";
  for (uint32_t version : reported)
    out << '\t' << VersionLabel(figures, version) << " (" << figures.GroupOf(version) << ")";
  out << "\tother versions\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    out << DayText(day);
    uint64_t other = figuresOfDay.installations;
    for (uint32_t version : checked) {
      const VersionDay* counts = figuresOfDay.Find(version);
      const uint64_t count = counts ? counts->installations : 0;
      other -= count;
      out << '\t' << count;
    }
    out << '\t' << other << '\t' << figuresOfDay.cameBack << '\t' << figuresOfDay.downloadsComplete[0] << '\t'
        << figuresOfDay.downloadsComplete[1];
    uint64_t otherFailures = 0;
    for (const OutcomeRow& row : figuresOfDay.outcomes)
      if (!IsShown(reported, row.version)) otherFailures += row.counts.Failed() + row.counts.Undone();
    for (uint32_t version : reported) {
      const OutcomeCounts counts = figuresOfDay.OutcomesOf(version);
      out << '\t' << counts.Failed() + counts.Undone();
    }
    out << '\t' << otherFailures << '\n';
  }
  return static_cast<bool>(out);
}

// The adoption curves beside the chart: a row of titles (each release's
// versions, made harmless, and its publish day), then one row per day since
// a publish: each release's share in percent, "-" past the logs' last day.
bool WriteAdoptionData(const std::string& path, const AdoptionFigures& figures) {
  std::ofstream out(path, std::ios::trunc);
  out << "days since publish";
  size_t longest = 0;
  for (const AdoptionCurve& curve : figures.Adoption()) {
    out << '\t' << ReleaseLabel(figures, curve) << " (" << DayText(curve.published) << ")";
    longest = std::max(longest, curve.activeAndOn.size());
  }
  out << '\n';
  for (size_t day = 0; day < longest; ++day) {
    out << day;
    for (const AdoptionCurve& curve : figures.Adoption()) {
      if (day >= curve.activeAndOn.size()) {
        out << "\t-";
        continue;
      }
      const auto [active, on] = curve.activeAndOn[day];
      out << '\t' << PercentText(on, active);
    }
    out << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace

std::string DrawAdoptionChart(const std::string& path, const AdoptionFigures& figures, const ReportChoice& choice) {
  std::string terminal;
  if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
    terminal = "pngcairo size 1400,1000 font \"sans,10\"";
  } else if (path.size() > 4 && path.substr(path.size() - 4) == ".svg") {
    terminal = "svg size 1400,1000 dynamic font \"sans,10\"";
  } else {
    return "the chart's name must end in .png or .svg: " + path;
  }
  if (figures.Days().empty()) return "no day to draw: the logs hold no version check, report or download";
  // Only versions a release named get a line of their own: a sender cannot
  // put a name of its choice on the maker's chart by reporting it often.
  const size_t most = std::min(choice.versions, kMostCharted);
  const std::vector<uint32_t> checked = ShownVersions(figures, CheckTotals(figures), most, true);
  const std::vector<uint32_t> reported = ShownVersions(figures, ReportTotals(figures), most, true);

  // gnuplot opens a name that begins with "|" or "<" as a command: the
  // paths it gets begin with "/".
  std::error_code error;
  const std::string chart = std::filesystem::absolute(path, error).string();
  if (error) return "cannot tell the folder of " + path + ": " + error.message();
  const std::string daily = chart + ".data", adoption = chart + ".adoption.data", script = chart + ".gnuplot";
  if (!WriteDailyData(daily, figures, checked, reported)) return "cannot write " + daily;
  if (!WriteAdoptionData(adoption, figures)) return "cannot write " + adoption;

  // The script is this text and the numbers counted here: the days of the
  // range (digits the tool formats) and column numbers. Nothing read from a
  // log or given on the command line is in it.
  const int32_t first = figures.Days().begin()->first, last = figures.Days().rbegin()->first;
  const size_t otherColumn = checked.size() + 2;
  const size_t firstFailureColumn = otherColumn + 4;
  const size_t curves = figures.Adoption().size();
  {
    std::ofstream out(script, std::ios::trunc);
    out << "set terminal " << terminal << " noenhanced\n"
        << "set output ARG1\n"
        << "set datafile separator \"\\t\"\n"
        << "set datafile missing \"-\"\n"
        << "set key autotitle columnheader top left opaque\n"
        << "set grid\nset style data linespoints\n"
        << "set multiplot layout 2,2 title \"Durvane installations by day (UTC)\"\n"
        // The adoption curves: days since each release's publish.
        << "set title \"Adoption: share of the installations active in " << figures.ActiveDays()
        << " days on each release\"\n"
        << "set xlabel \"days since the release's first answer\"\n"
        << "set xrange [0:" << std::max<int64_t>(1, last - first) << "]\nset xtics 1\n"
        << (last - first > 14 ? "set xtics 7\n" : "")
        << "set yrange [0:105]\nset ytics 0, 10, 100\nset format y \"%g %%\"\n"
        << "set arrow 1 from graph 0, first 50 to graph 1, first 50 nohead dashtype 2\n"
        << "set arrow 2 from graph 0, first 90 to graph 1, first 90 nohead dashtype 2\n";
    if (curves > 0) {
      out << "plot for [column = 2:" << curves + 1 << "] ARG3 using 1:column\n";
    } else {
      out << "set label 1 \"no check answered with a release\" at graph 0.5, graph 0.5 center\n"
          << "plot -1 notitle\nunset label 1\n";
    }
    out << "unset arrow 1\nunset arrow 2\nunset xlabel\nset format y \"%g\"\nset ytics autofreq\n"
        // The rest by date.
        << "set xdata time\nset timefmt \"%Y-%m-%d\"\nset format x \"%m-%d\"\n"
        << "set xrange [\"" << DayText(first - 1) << "\":\"" << DayText(last + 1) << "\"]\n"
        << "set xtics 86400\n"
        << (last - first > 14 ? "set xtics 604800\n" : "")
        // Room above the highest point, for the key.
        << "set yrange [0:*]\nset offsets 0, 0, graph 0.25, 0\n"
        << "set title \"Installations whose update failed or was undone, by version tried\"\n"
        << "plot for [column = " << firstFailureColumn << ":" << firstFailureColumn + reported.size()
        << "] ARG2 using 1:column\n"
        << "set title \"Installations that checked, by version reported\"\n"
        << "plot for [column = 2:" << otherColumn << "] ARG2 using 1:column\n"
        << "set title \"Installations that came back updated, and complete downloads\"\n"
        << "plot for [column = " << otherColumn + 1 << ":" << otherColumn + 3 << "] ARG2 using 1:column\n"
        << "unset multiplot\n";
    if (!out) return "cannot write " + script;
  }
  std::error_code ignored;
  std::filesystem::remove(chart, ignored);
  const ProgramRun run =
      RunBounded({"gnuplot", "-c", script, chart, daily, adoption}, chart + ".log", kGnuplotBoundSeconds);
  switch (run.result) {
    case ProgramRun::Done:
      return std::filesystem::exists(chart) ? "" : "gnuplot wrote no chart";
    case ProgramRun::NotFound:
      return "gnuplot is needed for the chart (apt-get install gnuplot-nox)";
    case ProgramRun::TimedOut:
      return "gnuplot did not finish within " + std::to_string(kGnuplotBoundSeconds) + " s";
    default:
      return "gnuplot failed: " + run.messages;
  }
}
