// A folder of the updater's own for one run: made new under a name no one
// can foretell, open to no one but the system and the administrators (and
// the user running the updater when it runs without an administrator's
// rights), and held while the run works in it, so that neither its place
// nor anything in it can be changed by other programs of the user. The
// copies the decoder writes go into one inside TEMP, never into TEMP itself,
// whose names any program of the user may take first.
#pragma once

#include "platform/bytes.h"
#include "platform/files.h"

// The prefix of the folder each run decodes its package into, in TEMP.
inline constexpr char kRunFolderPrefix[] = "quillmoor";

class WorkFolder {
 public:
  // Makes the folder inside parent; Made() is false when it cannot be.
  WorkFolder(const AnsiString& parent, const char* prefix);
  // Lets it go, and removes it when the run has left nothing in it.
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // The folders that runs stopped by a crash left in parent, and what they
  // hold. Each is examined as it is and held while it is emptied, so that
  // nothing a link or another folder put at its name leads to is touched;
  // one that another run still works in keeps what that run holds open.
  static void RemoveLeftovers(const AnsiString& parent, const char* prefix);

  bool Made() const { return held_ != nullptr; }
  // Empty when it was not made.
  const AnsiString& Path() const { return path_; }

 private:
  AnsiString path_;
  HeldFolder* held_ = nullptr;
};
