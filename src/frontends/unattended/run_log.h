// The log of an unattended run: what the windows would have shown, and what
// the run came to, one line per event, appended to a file that grows from
// run to run. A line:
//   2026-12-13T00:15:02Z<TAB>event<TAB>text<CR><LF>
// The time is UTC, to the second; the event is one lower-case word (see the
// README); the text is the program's own, in code page 932 as the windows
// show it, with its line breaks and tabs written as \r, \n and \t, as
// resources/texts.txt writes them. Each line is written through to the file
// as it happens, so that a run that is stopped leaves its lines behind.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "platform/files.h"

// The log's name in the TEMP folder, where it is kept unless /log names another.
inline constexpr char kDefaultLogName[] = "quillmoor.log";

// One line of the log, its line end included.
AnsiString FormatLogLine(uint64_t unixSeconds, const std::string& event, const AnsiString& text);

// The log's full path: a relative path is taken from the current folder now,
// since the installation later works in another.
AnsiString AbsoluteLogPath(const AnsiString& path, const AnsiString& currentDir);

// The file is opened once, for appending, when the run begins, and every
// line goes through that handle: a name another program points elsewhere
// later is never written through. It is not opened where the name is a
// link, a reparse point or a file with other names: the updater runs with
// an administrator's rights, and the log's folder (TEMP by default) is one
// that any program of the user may write.
class RunLog {
 public:
  explicit RunLog(AnsiString path);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  const AnsiString& Path() const { return path_; }
  // Appends one line stamped with the present time; false when it could not
  // be written, or the file could not be opened.
  bool Write(const std::string& event, const AnsiString& text);

 private:
  AnsiString path_;
  HeldFile* file_ = nullptr;
};
