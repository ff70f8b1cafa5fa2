// The folder the probe works in, and what the host put there before it
// started (tests/e2e/harness/platform_probe.sh makes it): links that only
// the host can make under Wine, and copies of the probe to start.
//
//   plain-target.txt       "link target\n", what the file links lead to
//   file-link, file-link-2 symbolic links to plain-target.txt
//   target-folder\         holding inside.txt ("inside\n")
//   folder-link, folder-link-2  symbolic links to target-folder
//   dangling-link          a symbolic link to dangling-target, which is missing
//   hard-a, hard-b         two names of one file, "hard pair one\n"
//   hard-c, hard-d         two names of one file, "hard pair two\n"
//   Dur app\child.exe      a copy of the probe: the program to start
//   Dur.exe                a copy of the probe planted where the first blank
//                          of that program's path ends
//
// Everything else the probe makes itself, each check under names of its own;
// it leaves private-kept, a private folder, for the host to examine.
#pragma once

#include <string>

#include "probe_report.h"

struct Scenario {
  std::string folder;
  // The system says it is of the 9x family: the checks of links, rights and
  // held folders have nothing to show there.
  bool win9x;

  std::string At(const std::string& name) const { return folder + "\\" + name; }
};

inline constexpr char kLinkTargetBytes[] = "link target\n";
inline constexpr char kInsideBytes[] = "inside\n";
inline constexpr char kHardPairOneBytes[] = "hard pair one\n";
inline constexpr char kHardPairTwoBytes[] = "hard pair two\n";

// The groups of checks, each in a file of its own.
void CheckNameKinds(const Scenario& scenario, ProbeReport& report);
void CheckListing(const Scenario& scenario, ProbeReport& report);
void CheckNewFiles(const Scenario& scenario, ProbeReport& report);
void CheckNamingHeldFiles(const Scenario& scenario, ProbeReport& report);
void CheckPlainFiles(const Scenario& scenario, ProbeReport& report);
void CheckAppending(const Scenario& scenario, ProbeReport& report);
void CheckViews(const Scenario& scenario, ProbeReport& report);
void CheckHeldFolders(const Scenario& scenario, ProbeReport& report);
void CheckPrivateFolders(const Scenario& scenario, ProbeReport& report);
void CheckRemoval(const Scenario& scenario, ProbeReport& report);
void CheckStartingPrograms(const Scenario& scenario, ProbeReport& report);
void CheckRandomBytes(const Scenario& scenario, ProbeReport& report);
