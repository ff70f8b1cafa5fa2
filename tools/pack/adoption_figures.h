// The adoption figures of quillmoor-pack stats: from the version checks,
// update reports and package downloads of access logs, per day (UTC):
//   - the installations (distinct SIDs) that checked, by the version they
//     reported last that day, and that version's group of systems;
//   - how many of them came back on another version than at their previous
//     check: they installed an update in between;
//   - the installations that reported an update's outcome, by the version
//     the update brought or tried to bring and the group they reported: by
//     their last report that day, installed, undone, or failed (by code);
//   - the downloads of each group's package, complete and begun;
// and each release's adoption: the share of the installations active in a
// window of days (those that checked in it) whose last check reported one
// of its versions, by day since its publish, with the days it took to reach
// 50 % and 90 %.
//
// The group of a version is known from the releases the server answered
// with (nginx logs each check's release from the configuration the maker
// published, never from the request): a version that a release names for
// legacy systems is a legacy one. A version no release named (the first
// version of the product, say, or whatever a sender wrote) has no group. A
// release's publish, as the logs show it, is the first check answered with
// it.
//
// SIDs and versions are the senders' bytes. An empty version, or one longer
// than a statement's field (64 bytes), is none a release can name: it is
// counted, not kept, and shows as "other". A SID that long is kept as a digest of
// 17 bytes, so that no sender's field costs more than a short one.
//
// Lines may be added in any order (rotated logs in any order); Finish sorts
// them by time. Memory: about 40 bytes for each distinct SID, 30 for each
// distinct version, 60 for each distinct release, 16 for each check, 24 for
// each report and 16 more for each installation's day while Finish counts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access_log_line.h"
#include "interned_bytes.h"
#include "update_report.h"

struct VersionDay {
  uint64_t installations = 0;  // distinct SIDs whose last check that day reported this version
  uint64_t cameBack = 0;       // of them, SIDs that reported another version at their previous check
};

// The reports of one day about one version (To) from one group.
struct OutcomeRow {
  uint32_t version;
  ReportGroup group;
  OutcomeCounts counts;
};

struct DayFigures {
  // By version number (AdoptionFigures::VersionName), in its order.
  std::vector<std::pair<uint32_t, VersionDay>> versions;
  uint64_t installations = 0;
  uint64_t cameBack = 0;
  // By version number, then group.
  std::vector<OutcomeRow> outcomes;
  uint64_t downloadsComplete[2] = {0, 0};  // legacy, later
  uint64_t downloadsBegun[2] = {0, 0};

  // The counts of a version this day; nullptr when none checked on it.
  const VersionDay* Find(uint32_t version) const;
  // The reports of all groups about a version this day.
  OutcomeCounts OutcomesOf(uint32_t version) const;
};

// A release's adoption, from the day of its publish to the logs' last day.
struct AdoptionCurve {
  uint32_t legacy = 0, later = 0;  // its versions' numbers
  int32_t published = 0;           // day since 1970 of the first check answered with it
  uint64_t answered = 0;           // checks answered with it
  // Per day since its publish: the active installations, and those on it.
  std::vector<std::pair<uint64_t, uint64_t>> activeAndOn;
  int daysTo50 = -1, daysTo90 = -1;  // -1: not reached within the logs
};

class AdoptionFigures {
 public:
  // activeDays: the window of the adoption curves, in days up to and
  // including the day counted.
  explicit AdoptionFigures(int activeDays = 7);
  ~AdoptionFigures();
  AdoptionFigures(const AdoptionFigures&) = delete;
  AdoptionFigures& operator=(const AdoptionFigures&) = delete;

  // One parsed log line; lines other than checks, reports and downloads are
  // counted as other requests.
  void Add(const AccessLogLine& line);
  // Sorts the checks and reports and counts; call once, after the last Add.
  void Finish();

  // Days since 1970 (UTC) with their figures, in order.
  const std::map<int32_t, DayFigures>& Days() const { return days_; }
  // The releases answered most (at most kMaxCurves), in the order of their publish.
  const std::vector<AdoptionCurve>& Adoption() const { return curves_; }
  int ActiveDays() const { return activeDays_; }
  static constexpr size_t kMaxCurves = 10;

  // The version as the log holds it: the sender's bytes; empty for kUnkeptVersions.
  std::string_view VersionName(uint32_t version) const { return versions_.Bytes(version); }
  // "legacy", "later", "both" (named for both groups) or "-" (by no release).
  std::string GroupOf(uint32_t version) const;
  // Named by a release the server answered with.
  bool Published(uint32_t version) const { return versionGroups_[version] != 0; }
  uint32_t VersionCount() const { return versions_.Count(); }
  // The number under which empty versions and those longer than 64 bytes are counted.
  static constexpr uint32_t kUnkeptVersions = 0;

  uint64_t checksWithoutSid() const { return checksWithoutSid_; }
  uint64_t reportsWithoutSid() const { return reportsWithoutSid_; }
  uint64_t otherRequests() const { return otherRequests_; }
  uint64_t failedChecks() const { return failedChecks_; }
  uint64_t distinctInstallations() const { return sids_.Count(); }

 private:
  struct Check {
    uint64_t milliseconds;
    uint32_t sid;
    uint32_t version;
  };
  struct Report {
    uint64_t milliseconds;
    uint32_t sid;
    uint32_t version;
    ReportGroup group;
    UpdateOutcome outcome;
  };
  struct Release {
    uint32_t legacy, later;
    uint64_t firstMilliseconds;
    uint64_t answered;
  };
  // An installation's day: the version of its last check that day.
  struct InstallationDay {
    int32_t day;
    uint32_t sid;
    uint32_t version;
    uint32_t cameBack;
  };
  uint32_t SidNumber(std::string_view sid);
  uint32_t VersionNumber(std::string_view version);
  void NoteRelease(std::string_view release, uint64_t milliseconds);
  std::vector<InstallationDay> InstallationDays();
  void CountChecks(std::vector<InstallationDay>& days);
  void CountReports();
  void DrawCurves(std::vector<InstallationDay>& days);

  int activeDays_;
  InternedBytes sids_;
  InternedBytes versions_;
  std::vector<uint8_t> versionGroups_;  // bit 1 legacy, bit 2 later
  std::vector<Release> releases_;
  std::unordered_map<uint64_t, uint32_t> releaseNumbers_;  // legacy << 32 | later
  std::string lastRelease_;             // the release noted last: most checks name the same
  static constexpr uint32_t kNoRelease = UINT32_MAX;
  uint32_t lastReleaseNumber_ = kNoRelease;

  std::vector<Check> checks_;
  std::vector<Report> reports_;
  std::map<int32_t, DayFigures> days_;
  std::vector<AdoptionCurve> curves_;
  uint64_t checksWithoutSid_ = 0, reportsWithoutSid_ = 0, otherRequests_ = 0, failedChecks_ = 0;
};

// "2026-03-01" for a day since 1970.
std::string DayText(int32_t day);
// A share in percent with one decimal, "12.5"; "0.0" of nothing.
std::string PercentText(uint64_t part, uint64_t whole);
