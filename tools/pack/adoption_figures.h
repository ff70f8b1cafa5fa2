// The adoption figures of quillmoor-pack stats: from the version checks and
// package downloads of access logs, per day (UTC):
//   - the installations (distinct SIDs) that checked, by the version they
//     reported last that day, and that version's group of systems;
//   - how many of them came back on another version than at their previous
//     check: they installed an update in between;
//   - the downloads of each group's package, complete and begun.
// The group of a version is known from the releases the server answered
// with (the access log names each check's release): a version that a
// release names for legacy systems is a legacy one. A version no release
// named (the first version of the product, say) has no group.
//
// Checks may be added in any order (rotated logs in any order); Finish sorts
// them by time. Memory: about 40 bytes for each distinct SID and 16 for each
// check.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access_log_line.h"

struct VersionDay {
  uint64_t installations = 0;  // distinct SIDs whose last check that day reported this version
  uint64_t cameBack = 0;       // of them, SIDs that reported another version at their previous check
};

struct DayFigures {
  std::map<uint32_t, VersionDay> versions;  // by version number (AdoptionFigures::VersionName)
  uint64_t installations = 0;
  uint64_t cameBack = 0;
  uint64_t downloadsComplete[2] = {0, 0};  // legacy, later
  uint64_t downloadsBegun[2] = {0, 0};
};

class AdoptionFigures {
 public:
  AdoptionFigures();
  ~AdoptionFigures();
  AdoptionFigures(const AdoptionFigures&) = delete;
  AdoptionFigures& operator=(const AdoptionFigures&) = delete;

  // One parsed log line; lines other than checks and downloads are counted
  // as other requests.
  void Add(const AccessLogLine& line);
  // Sorts the checks and counts; call once, after the last Add.
  void Finish();

  // Days since 1970 (UTC) with their figures, in order.
  const std::map<int32_t, DayFigures>& Days() const { return days_; }
  const std::string& VersionName(uint32_t version) const { return versionNames_[version]; }
  // "legacy", "later", "both" (named for both groups) or "-" (by no release).
  std::string GroupOf(uint32_t version) const;
  uint32_t VersionCount() const { return static_cast<uint32_t>(versionNames_.size()); }

  uint64_t checksWithoutSid() const { return checksWithoutSid_; }
  uint64_t otherRequests() const { return otherRequests_; }
  uint64_t failedChecks() const { return failedChecks_; }
  uint64_t distinctInstallations() const { return sidCount_; }

 private:
  struct Check {
    uint64_t milliseconds;
    uint32_t sid;
    uint32_t version;
  };
  uint32_t SidNumber(std::string_view sid);
  uint32_t VersionNumber(std::string_view version);
  void NoteRelease(std::string_view release);

  // SIDs: their bytes one after another in an arena, found through an
  // open-addressing table of (hash, offset) pairs.
  std::string sidBytes_;
  std::vector<uint64_t> sidSlots_;  // 0 when empty, else offset + 1 into sidOffsets_
  std::vector<uint32_t> sidOffsets_;  // start of each SID in sidBytes_; one more for the end
  uint32_t sidCount_ = 0;

  std::vector<std::string> versionNames_;
  std::unordered_map<std::string, uint32_t> versionNumbers_;
  std::vector<uint8_t> versionGroups_;  // bit 1 legacy, bit 2 later
  std::unordered_map<std::string, bool> releasesSeen_;

  std::vector<Check> checks_;
  std::map<int32_t, DayFigures> days_;
  uint64_t checksWithoutSid_ = 0, otherRequests_ = 0, failedChecks_ = 0;
};

// "2026-03-01" for a day since 1970.
std::string DayText(int32_t day);
