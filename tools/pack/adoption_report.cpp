#include "adoption_report.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kOther = UINT32_MAX;
constexpr int kGnuplotBoundSeconds = 120;

// The versions to show by name, most installations over all days first;
// with publishedOnly, only those a release named.
std::vector<uint32_t> ShownVersions(const AdoptionFigures& figures, size_t count, bool publishedOnly) {
  std::vector<uint64_t> totals(figures.VersionCount(), 0);
  for (const auto& [day, figuresOfDay] : figures.Days())
    for (const auto& [version, counts] : figuresOfDay.versions) totals[version] += counts.installations;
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

// A day's counts by shown version, the rest under kOther.
std::vector<std::pair<uint32_t, VersionDay>> Rows(const AdoptionFigures& figures, const DayFigures& day,
                                                  const std::vector<uint32_t>& shown) {
  std::vector<std::pair<uint32_t, VersionDay>> rows;
  VersionDay other;
  for (const auto& [version, counts] : day.versions) {
    if (std::find(shown.begin(), shown.end(), version) != shown.end()) {
      rows.emplace_back(version, counts);
    } else {
      other.installations += counts.installations;
      other.cameBack += counts.cameBack;
    }
  }
  std::sort(rows.begin(), rows.end(),
            [&](const auto& a, const auto& b) { return figures.VersionName(a.first) < figures.VersionName(b.first); });
  if (other.installations > 0) rows.emplace_back(kOther, other);
  return rows;
}

// A version as the table and the chart show it. The log holds the sender's
// bytes: every byte outside letters, digits, ".", "_", "+" and "-" becomes
// "?", so that nothing of it means anything to a terminal, a spreadsheet or
// gnuplot, and a name longer than 64 bytes (a release's never is) is cut.
std::string ShownVersion(std::string_view version) {
  std::string shown;
  for (char c : version.substr(0, 64)) {
    const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                      c == '_' || c == '+' || c == '-';
    shown += safe ? c : '?';
  }
  return shown;
}

std::string Name(const AdoptionFigures& figures, uint32_t version) {
  return version == kOther ? "other" : ShownVersion(figures.VersionName(version));
}

std::string Padded(const std::string& text, size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

// Runs gnuplot on the script, bounded in time, with the chart's and the
// data's paths as its ARG1 and ARG2 (string variables, which gnuplot never
// expands as it expands the script's own text); its messages go to log.
std::string RunGnuplot(const std::string& script, const std::string& chart, const std::string& data,
                       const std::string& log) {
  const pid_t pid = ::fork();
  if (pid < 0) return "cannot start gnuplot";
  if (pid == 0) {
    std::FILE* out = std::freopen(log.c_str(), "w", stderr);
    (void)out;
    ::execlp("gnuplot", "gnuplot", "-c", script.c_str(), chart.c_str(), data.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGnuplotBoundSeconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "gnuplot did not finish within " + std::to_string(kGnuplotBoundSeconds) + " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return "gnuplot is needed for the chart (apt-get install gnuplot-nox)";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(log);
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "gnuplot failed: " + message;
  }
  return "";
}

}  // namespace

void PrintAdoptionTable(std::ostream& out, const AdoptionFigures& figures, const ReportChoice& choice) {
  const std::vector<uint32_t> shown = ShownVersions(figures, choice.versions, false);
  const char* groupNames[2] = {"legacy", "later"};
  if (choice.tabSeparated) {
    out << "table\tday\tversion\tgroup\tinstallations\tcame_back\n";
    for (const auto& [day, figuresOfDay] : figures.Days()) {
      for (const auto& [version, counts] : Rows(figures, figuresOfDay, shown)) {
        out << "checks\t" << DayText(day) << '\t' << Name(figures, version) << '\t'
            << (version == kOther ? "-" : figures.GroupOf(version)) << '\t' << counts.installations << '\t'
            << counts.cameBack << '\n';
      }
      out << "checks\t" << DayText(day) << "\tall\t-\t" << figuresOfDay.installations << '\t' << figuresOfDay.cameBack
          << '\n';
      for (int group = 0; group < 2; ++group) {
        out << "downloads\t" << DayText(day) << '\t' << groupNames[group] << '\t' << groupNames[group] << '\t'
            << figuresOfDay.downloadsComplete[group] << '\t' << figuresOfDay.downloadsBegun[group] << '\n';
      }
    }
    return;
  }
  out << "Installations (distinct SIDs) that checked, by day (UTC) and the version they reported last that day;\n"
         "\"came back\": those that had reported another version before (they installed an update).\n\n";
  out << "day         " << Padded("version", 12, false) << Padded("group", 8, false) << Padded("installations", 15, true)
      << Padded("came back", 11, true) << "\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    for (const auto& [version, counts] : Rows(figures, figuresOfDay, shown)) {
      out << DayText(day) << "  " << Padded(Name(figures, version), 11, false) << " "
          << Padded(version == kOther ? "-" : figures.GroupOf(version), 8, false)
          << Padded(std::to_string(counts.installations), 15, true) << Padded(std::to_string(counts.cameBack), 11, true)
          << "\n";
    }
    out << DayText(day) << "  " << Padded("all", 20, false) << Padded(std::to_string(figuresOfDay.installations), 15, true)
        << Padded(std::to_string(figuresOfDay.cameBack), 11, true) << "\n";
  }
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
  out << "\ndistinct installations in these logs: " << figures.distinctInstallations()
      << "; checks without a SID: " << figures.checksWithoutSid() << "; checks not answered with 200: "
      << figures.failedChecks() << "; other requests: " << figures.otherRequests() << "\n";
}

std::string DrawAdoptionChart(const std::string& path, const AdoptionFigures& figures, const ReportChoice& choice) {
  std::string terminal;
  if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
    terminal = "pngcairo size 1100,800 font \"sans,10\"";
  } else if (path.size() > 4 && path.substr(path.size() - 4) == ".svg") {
    terminal = "svg size 1100,800 dynamic font \"sans,10\"";
  } else {
    return "the chart's name must end in .png or .svg: " + path;
  }
  if (figures.Days().empty()) return "no day to draw: the logs hold no version check or download";
  // Only versions a release named get a line of their own: a sender cannot
  // put a name of its choice on the maker's chart by reporting it often.
  const std::vector<uint32_t> shown = ShownVersions(figures, std::min<size_t>(choice.versions, 10), true);

  // gnuplot opens a name that begins with "|" or "<" as a command: the
  // paths it gets begin with "/".
  std::error_code error;
  const std::string chart = std::filesystem::absolute(path, error).string();
  if (error) return "cannot tell the folder of " + path + ": " + error.message();
  const std::string data = chart + ".data";
  const std::string script = chart + ".gnuplot";

  // The data beside the chart: a row of column titles (the only place a
  // version's name goes, read by gnuplot as a title, never as a command),
  // then one row a day: the installations of each shown version, the rest,
  // those that came back, the complete downloads.
  {
    std::ofstream out(data, std::ios::trunc);
    out << "day";
    for (uint32_t version : shown) out << '\t' << Name(figures, version) << " (" << figures.GroupOf(version) << ")";
    out << "\tother versions\tcame back on another version\tdownloads DW1006.DL (legacy)\t"
           "downloads DW1007B.DL (later)\n";
    for (const auto& [day, figuresOfDay] : figures.Days()) {
      out << DayText(day);
      uint64_t other = figuresOfDay.installations;
      for (uint32_t version : shown) {
        const VersionDay* counts = figuresOfDay.Find(version);
        const uint64_t count = counts ? counts->installations : 0;
        other -= count;
        out << '\t' << count;
      }
      out << '\t' << other << '\t' << figuresOfDay.cameBack << '\t' << figuresOfDay.downloadsComplete[0] << '\t'
          << figuresOfDay.downloadsComplete[1] << '\n';
    }
    if (!out) return "cannot write " + data;
  }
  // The script is this text and the numbers counted here: the days of the
  // range (digits the tool formats) and column numbers. Nothing read from a
  // log or given on the command line is in it.
  const int32_t first = figures.Days().begin()->first, last = figures.Days().rbegin()->first;
  const size_t otherColumn = shown.size() + 2;
  {
    std::ofstream out(script, std::ios::trunc);
    out << "set terminal " << terminal << " noenhanced\n"
        << "set output ARG1\n"
        << "set datafile separator \"\\t\"\n"
        << "set key autotitle columnheader outside right top\n"
        << "set xdata time\nset timefmt \"%Y-%m-%d\"\nset format x \"%m-%d\"\n"
        << "set xrange [\"" << DayText(first - 1) << "\":\"" << DayText(last + 1) << "\"]\n"
        << "set xtics 86400\n" << (last - first > 14 ? "set xtics 604800\n" : "")
        << "set lmargin at screen 0.07\nset rmargin at screen 0.74\n"
        << "set yrange [0:*]\nset grid\nset style data linespoints\n"
        << "set multiplot layout 2,1 title \"Durvane installations by day (UTC)\"\n"
        << "set title \"Installations that checked, by version reported\"\n"
        << "plot for [column = 2:" << otherColumn << "] ARG2 using 1:column\n"
        << "set title \"Installations that came back updated, and complete downloads\"\n"
        << "plot for [column = " << otherColumn + 1 << ":" << otherColumn + 3 << "] ARG2 using 1:column\n"
        << "unset multiplot\n";
    if (!out) return "cannot write " + script;
  }
  std::error_code ignored;
  std::filesystem::remove(chart, ignored);
  const std::string failure = RunGnuplot(script, chart, data, chart + ".log");
  if (failure.empty() && !std::filesystem::exists(chart)) return "gnuplot wrote no chart";
  if (failure.empty()) std::filesystem::remove(chart + ".log", ignored);
  return failure;
}
