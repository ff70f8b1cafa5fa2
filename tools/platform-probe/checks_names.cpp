// What a name is, and which names a folder holds.
#include <algorithm>
#include <vector>

#include "probe_files.h"
#include "scenario.h"

void CheckNameKinds(const Scenario& scenario, ProbeReport& report) {
  WriteNewFile(scenario.At("kind-file.txt"), "plain\n");
  Files().createFolder(scenario.At("kind-folder"));
  struct Case {
    const char* name;
    NameKind expected;
    bool needsNt;  // only the NT family has links
  };
  const Case cases[] = {
      {"kind-file.txt", NameKind::kFile, false},
      {"kind-folder", NameKind::kFolder, false},
      {"kind-missing", NameKind::kNothing, false},
      {"kind-missing-folder\\below", NameKind::kNothing, false},
      {"hard-a", NameKind::kLinkedFile, true},
      {"file-link", NameKind::kLink, true},
      {"folder-link", NameKind::kLink, true},
      {"dangling-link", NameKind::kLink, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("nameKind ") + c.name + " is " + KindName(c.expected);
    if (c.needsNt && scenario.win9x) {
      report.NotHere(what, "no links on the 9x family");
      continue;
    }
    const NameKind kind = Files().nameKind(scenario.At(c.name));
    report.Check(kind == c.expected, what, std::string("got ") + KindName(kind));
  }
}

void CheckListing(const Scenario& scenario, ProbeReport& report) {
  const std::string folder = scenario.At("listing");
  Files().createFolder(folder);
  for (const char* name : {"log-1.txt", "LOG-2.txt", "other.txt", "catalog.txt"})
    WriteNewFile(Join(folder, name), "x");
  Files().createFolder(Join(folder, "log-folder"));
  std::vector<std::string> names;
  const bool listed = Files().listNames(folder, "log-", &names);
  std::sort(names.begin(), names.end());
  std::string seen;
  for (const std::string& name : names) seen += " " + name;
  const std::vector<std::string> expected{"LOG-2.txt", "log-1.txt", "log-folder"};
  report.Check(listed && names == expected,
               "listNames gives the names beginning with the prefix in any letter case, folders too",
               "listed " + std::string(listed ? "yes" : "no") + ":" + seen);
  names.assign(1, "left over");
  report.Check(!Files().listNames(scenario.At("listing-missing"), "", &names), "listNames fails on a missing folder",
               "it listed a folder that does not exist");
}
