// Which versions the table and the chart of quillmoor-pack stats show by
// name, and how a version reads there. The log holds the senders' bytes: a
// version is shown with every byte outside letters, digits, ".", "_", "+"
// and "-" as "?", so that nothing of it means anything to a terminal, a
// spreadsheet or gnuplot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adoption_figures.h"

// The rows of versions not shown by name.
constexpr uint32_t kOtherVersions = UINT32_MAX;

// Over all days: the installations that checked on each version, and those
// that reported an update to it; indexed by version number.
std::vector<uint64_t> CheckTotals(const AdoptionFigures& figures);
std::vector<uint64_t> ReportTotals(const AdoptionFigures& figures);

// The versions with the largest totals, at most count, in the order of
// their names; with publishedOnly, only those a release named (a sender
// cannot put a name of its choice on the maker's chart by reporting it
// often).
std::vector<uint32_t> ShownVersions(const AdoptionFigures& figures, const std::vector<uint64_t>& totals, size_t count,
                                    bool publishedOnly);
bool IsShown(const std::vector<uint32_t>& shown, uint32_t version);

// The version's bytes made harmless and cut to 64 bytes (a release's
// versions are never longer).
std::string ShownVersion(std::string_view version);
// A version number as shown: "other" for kOtherVersions.
std::string VersionLabel(const AdoptionFigures& figures, uint32_t version);
// A release's versions as shown: "1.20 2.20".
std::string ReleaseLabel(const AdoptionFigures& figures, const AdoptionCurve& curve);
