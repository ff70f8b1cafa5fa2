// Names removed without following them: a link goes, never what it leads
// to; a file's name goes, its other names keep the data.
#include "probe_files.h"
#include "scenario.h"

void CheckRemoval(const Scenario& scenario, ProbeReport& report) {
  const std::string readOnly = scenario.At("remove-read-only.txt");
  const std::string full = scenario.At("remove-full");
  WriteNewFile(scenario.At("remove-file.txt"), "x");
  Files().createFolder(scenario.At("remove-empty"));
  Files().createFolder(full);
  WriteNewFile(Join(full, "kept.txt"), "kept\n");
  WriteNewFile(readOnly, "read-only\n");
  Files().setAttributes(readOnly, FILE_ATTRIBUTE_READONLY);

  struct Case {
    const char* what;
    const char* name;
    bool removed;            // what removeName reports, and whether the name is gone
    const char* kept;        // a name whose bytes must stay; null for none
    const char* keptBytes;
    bool needsNt;
  };
  const Case cases[] = {
      {"removes a file", "remove-file.txt", true, nullptr, nullptr, false},
      {"removes an empty folder", "remove-empty", true, nullptr, nullptr, false},
      {"reports a missing name gone", "remove-missing", true, nullptr, nullptr, false},
      {"keeps a folder that holds files", "remove-full", false, "remove-full\\kept.txt", "kept\n", false},
      {"keeps a read-only file", "remove-read-only.txt", false, nullptr, nullptr, false},
      {"removes one name of a linked file, the other keeps the data", "hard-d", true, "hard-c", kHardPairTwoBytes, true},
      {"removes a link to a file, not the file", "file-link-2", true, "plain-target.txt", kLinkTargetBytes, true},
      {"removes a link to a folder, not the folder nor what it holds", "folder-link-2", true, "target-folder\\inside.txt",
       kInsideBytes, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("removeName ") + c.what;
    if (c.needsNt && scenario.win9x) {
      report.NotHere(what, "no links on the 9x family");
      continue;
    }
    const std::string path = scenario.At(c.name);
    const bool removed = Files().removeName(path);
    const NameKind after = Files().nameKind(path);
    std::string bytes;
    const bool keptWhole = !c.kept || (ReadPlainFile(scenario.At(c.kept), &bytes) && bytes == c.keptBytes);
    report.Check(removed == c.removed && (after == NameKind::kNothing) == c.removed && keptWhole, what,
                 std::string(removed ? "reported removed" : "reported kept") + ", " + KindName(after) + " now" +
                     (keptWhole ? "" : std::string(", ") + c.kept + " holds '" + bytes + "'"));
  }
  Files().setAttributes(readOnly, FILE_ATTRIBUTE_NORMAL);
}
