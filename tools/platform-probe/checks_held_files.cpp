// Held files: created only new, named and deleted through their handles,
// opened only where plain, appended to.
#include "probe_files.h"
#include "scenario.h"

void CheckNewFiles(const Scenario& scenario, ProbeReport& report) {
  const std::string existing = scenario.At("new-existing.txt");
  WriteNewFile(existing, "first\n");
  HeldFile* again = Files().createNew(existing);
  std::string bytes;
  report.Check(!again && ReadPlainFile(existing, &bytes) && bytes == "first\n",
               "createNew refuses an existing file and leaves it as it was",
               again ? "it opened the file" : "the file now holds '" + bytes + "'");
  if (again) Files().closeFile(again);

  if (scenario.win9x) {
    report.NotHere("createNew refuses a dangling link and creates nothing where it leads", "no links on the 9x family");
  } else {
    HeldFile* throughLink = Files().createNew(scenario.At("dangling-link"));
    const NameKind target = Files().nameKind(scenario.At("dangling-target"));
    report.Check(!throughLink && target == NameKind::kNothing,
                 "createNew refuses a dangling link and creates nothing where it leads",
                 std::string(throughLink ? "it opened the name" : "refused") + ", target " + KindName(target));
    if (throughLink) Files().closeFile(throughLink);
  }

  // Written, read back, emptied and written again through one handle, which
  // no one else can open meanwhile.
  const std::string path = scenario.At("new-held.txt");
  HeldFile* held = Files().createNew(path);
  std::string first, second;
  bool ok = held && Files().appendToFile(held, "0123456789", 10) && Files().readFromFile(held, 3, 4, &first) &&
            Files().truncateFile(held) && Files().appendToFile(held, "ab", 2) && ReadHeld(held, &second) &&
            Files().flushFile(held);
  uint64_t size = 0;
  HeldFile* reader = Files().openPlainFile(path, 100, &size);
  report.Check(ok && first == "3456" && second == "ab" && !reader,
               "a new held file is written, read back, emptied and flushed, and no one else opens it meanwhile",
               "read '" + first + "' then '" + second + "'" + (reader ? ", another open succeeded" : ""));
  if (reader) Files().closeFile(reader);
  if (held) Files().closeFile(held);
}

void CheckNamingHeldFiles(const Scenario& scenario, ProbeReport& report) {
  {
    const std::string from = scenario.At("name-from.txt"), to = scenario.At("name-to.txt");
    HeldFile* held = Files().createNew(from);
    const bool written = held && Files().appendToFile(held, "held bytes", 10);
    const bool named = written && Files().nameHeldFile(held, to);
    std::string readThrough;
    const bool stillHeld = named && ReadHeld(held, &readThrough) && readThrough == "held bytes";
    const bool closed = held && Files().closeFile(held);
    std::string bytes;
    report.Check(named && stillHeld && closed && Files().nameKind(from) == NameKind::kNothing &&
                     ReadPlainFile(to, &bytes) && bytes == "held bytes",
                 "nameHeldFile gives the held file the new name, with its bytes, and keeps the handle",
                 std::string(named ? "named" : "not named") + ", " + KindText(from) + " at the old name, new name holds '" +
                     bytes + "'");
  }
  {
    const std::string from = scenario.At("name-refused.txt"), taken = scenario.At("name-taken.txt");
    WriteNewFile(taken, "taken\n");
    HeldFile* held = Files().createNew(from);
    const bool named = held && Files().appendToFile(held, "mine", 4) && Files().nameHeldFile(held, taken);
    if (held) Files().closeFile(held);
    std::string bytes, mine;
    report.Check(held && !named && ReadPlainFile(taken, &bytes) && bytes == "taken\n" && ReadPlainFile(from, &mine) &&
                     mine == "mine",
                 "nameHeldFile refuses a name that exists and changes neither file",
                 std::string(named ? "it replaced the file" : "refused") + ", the taken name holds '" + bytes + "'");
  }
  {
    // The held file moves away from its first name, and another file takes
    // that name: the deletion through the handle is the held file's.
    const std::string first = scenario.At("delete-first.txt"), moved = scenario.At("delete-moved.txt");
    HeldFile* held = Files().createNew(first);
    const bool prepared = held && Files().appendToFile(held, "doomed", 6) && Files().nameHeldFile(held, moved) &&
                          WriteNewFile(first, "newcomer\n");
    const bool deleted = held && Files().deleteHeldFile(held);
    std::string bytes;
    report.Check(prepared && deleted && Files().nameKind(moved) == NameKind::kNothing && ReadPlainFile(first, &bytes) &&
                     bytes == "newcomer\n",
                 "deleteHeldFile deletes the held file, and the file that took its first name stays",
                 std::string(prepared ? "" : "set-up failed, ") + (deleted ? "deleted" : "not deleted") + ", " +
                     KindText(moved) + " where the held file was, the first name holds '" + bytes + "'");
  }
}

void CheckPlainFiles(const Scenario& scenario, ProbeReport& report) {
  const std::string path = scenario.At("plain.txt");
  WriteNewFile(path, "twelve bytes");
  {
    uint64_t size = 0;
    HeldFile* file = Files().openPlainFile(path, 12, &size);
    std::string bytes;
    const bool read = file && ReadHeld(file, &bytes);
    // Others may read it meanwhile, no one may change it.
    uint64_t otherSize = 0;
    HeldFile* reader = Files().openPlainFile(path, 12, &otherSize);
    HeldFile* writer = Files().openForAppending(path);
    report.Check(read && size == 12 && bytes == "twelve bytes" && reader && !writer,
                 "openPlainFile opens a plain file within the bound; others may read it, no one may append",
                 std::string(file ? "opened" : "refused") + ", size " + std::to_string(size) +
                     (reader ? "" : ", a second reader was refused") + (writer ? ", a writer got in" : ""));
    for (HeldFile* open : {file, reader, writer})
      if (open) Files().closeFile(open);
  }
  struct Case {
    const char* what;
    const char* name;
    uint64_t bound;
    bool needsNt;
  };
  const Case refused[] = {
      {"a file over the bound", "plain.txt", 11, false},
      {"a folder", "target-folder", 1u << 20, false},
      {"a file with another name (hard link)", "hard-a", 1u << 20, true},
      {"a symbolic link to a file", "file-link", 1u << 20, true},
  };
  for (const Case& c : refused) {
    const std::string what = std::string("openPlainFile refuses ") + c.what;
    if (c.needsNt && scenario.win9x) {
      report.NotHere(what, "no links on the 9x family");
      continue;
    }
    uint64_t size = 0;
    HeldFile* file = Files().openPlainFile(scenario.At(c.name), c.bound, &size);
    report.Check(!file, what, "it opened it (" + KindText(scenario.At(c.name)) + ")");
    if (file) Files().closeFile(file);
  }
}

void CheckAppending(const Scenario& scenario, ProbeReport& report) {
  const std::string log = scenario.At("append.log");
  bool appended = true;
  for (const char* line : {"one\n", "two\n"}) {
    HeldFile* file = Files().openForAppending(log);
    appended = file && Files().appendToFile(file, line, 4) && Files().flushFile(file) && Files().closeFile(file) &&
               appended;
  }
  std::string bytes;
  report.Check(appended && ReadPlainFile(log, &bytes) && bytes == "one\ntwo\n",
               "openForAppending makes the file, appends at its end and flushes", "it holds '" + bytes + "'");

  const std::string readOnly = scenario.At("append-read-only.txt");
  WriteNewFile(readOnly, "kept\n");
  Files().setAttributes(readOnly, FILE_ATTRIBUTE_READONLY);
  // A linked name cannot be opened as a plain file: its size shows that
  // nothing was appended.
  struct Case {
    const char* what;
    const char* name;
    std::string before;  // what a file holds; empty for a folder
    bool needsNt;
  };
  const Case refused[] = {
      {"a read-only file", "append-read-only.txt", "kept\n", false},
      {"a folder", "target-folder", "", false},
      {"a file with another name (hard link)", "hard-a", kHardPairOneBytes, true},
      {"a symbolic link to a file", "file-link", kLinkTargetBytes, true},
  };
  for (const Case& c : refused) {
    const std::string what = std::string("openForAppending refuses ") + c.what + " and leaves it as it was";
    if (c.needsNt && scenario.win9x) {
      report.NotHere(what, "no links on the 9x family");
      continue;
    }
    HeldFile* file = Files().openForAppending(scenario.At(c.name));
    const bool wrote = file && Files().appendToFile(file, "planted", 7);
    if (file) Files().closeFile(file);
    uint64_t size = 0;
    const bool unchanged = c.before.empty() || (Files().fileSize(scenario.At(c.name), &size) && size == c.before.size());
    report.Check(!file && unchanged, what,
                 std::string(file ? "it opened it" : "refused") + (wrote ? " and appended" : "") + ", " +
                     std::to_string(size) + " bytes now");
  }
  Files().setAttributes(readOnly, FILE_ATTRIBUTE_NORMAL);
}

// Views of a held file: its bytes as they are on the disk; while one exists
// no one may append to the file or remove it, and once it has gone with its
// handle the file may be removed again.
void CheckViews(const Scenario& scenario, ProbeReport& report) {
  const std::string path = scenario.At("viewed.txt");
  WriteNewFile(path, "viewed bytes");
  uint64_t size = 0;
  HeldFile* file = Files().openPlainFile(path, 12, &size);
  const char* view = file ? Files().mapFile(file, size) : nullptr;
  const std::string seen = view ? std::string(view, static_cast<size_t>(size)) : std::string();
  HeldFile* writer = Files().openForAppending(path);
  const bool removed = Files().removeName(path);
  report.Check(view && seen == "viewed bytes" && !writer && !removed,
               "mapFile shows a held file's bytes; while the view exists no one appends to it or removes it",
               std::string(view ? "the view shows '" + seen + "'" : "no view") + (writer ? ", a writer got in" : "") +
                   (removed ? ", the file was removed" : ""));
  if (writer) Files().closeFile(writer);
  const char* beyond = file ? Files().mapFile(file, size + 1) : nullptr;
  report.Check(file && !beyond, "mapFile refuses a view beyond the file's end", "it made one");
  if (beyond) Files().unmapFile(beyond, size + 1);
  const bool unmapped = view && Files().unmapFile(view, size);
  const bool closed = file && Files().closeFile(file);
  report.Check(unmapped && closed && Files().removeName(path), "a file whose view and handle have gone may be removed",
               std::string(unmapped ? "" : "the view did not go, ") + (closed ? "" : "the handle did not close, ") +
                   KindText(path) + " remains");
}
