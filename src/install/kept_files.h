// The folder an update keeps the installation's old files in, so that an
// update that cannot be finished can be undone. It is made new beside the
// record, under a name no one can foretell, private to the system and the
// administrators, before the record that names it; it holds the keep list
// (keep_list.h), written before the installation's first change, and each
// file the update replaces or deletes, moved in (or, for the main
// executable, which the running product holds, copied) just before the
// update removes it. It goes once the registry names the new version, or
// once an undo has put everything back.
//
// Whatever it holds is checked before it is put back: a kept file goes back
// only where it is a plain file of the size and digest the list gives, and
// only into the installation's own folders, held, never through a link.
#pragma once

#include <memory>
#include <optional>

#include "install/keep_list.h"
#include "platform/bytes.h"
#include "platform/files.h"

inline constexpr char kKeptFolderPrefix[] = "quillmoor-kept";

class KeptFolder {
 public:
  // A new folder beside the installation, held; nullptr when it cannot be made.
  static std::unique_ptr<KeptFolder> Make(const AnsiString& installDir);
  // The folder of this name beside the installation, held, with its list
  // read; nullptr when the name is none Make gives or is no plain folder.
  static std::unique_ptr<KeptFolder> Open(const AnsiString& installDir, const AnsiString& name);
  // The names of the kept folders beside the installation.
  static std::vector<AnsiString> Names(const AnsiString& installDir);

  ~KeptFolder();
  KeptFolder(const KeptFolder&) = delete;
  KeptFolder& operator=(const KeptFolder&) = delete;

  const AnsiString& Name() const { return name_; }
  // The whole list the folder holds; nothing before one was written.
  const std::optional<KeepList>& List() const { return list_; }
  // Writes the list, seen to reach the disk before it takes its name; one
  // a stopped run left unfinished goes first.
  bool WriteList(const KeepList& list);

  // Keeps the file the list names at place before the update removes it:
  // moved in, or copied where copy is set and only where it is still the
  // one listed. True when it is kept (now or by an earlier run) or is no
  // file the list keeps; false when it stays where it is and must not be
  // removed.
  bool Keep(const AnsiString& place, bool copy);

  // Records that the update is to be undone, and why, before anything is
  // put back: a stop during the undo has the next start finish it.
  bool MarkUndo(const AnsiString& reason);
  // The reason an earlier run marked; nothing where no undo was marked.
  std::optional<AnsiString> UndoMarked() const;
  // Puts back what the list kept, removes what the update added, sets the
  // read-only attributes as they were and removes the group folders the
  // update made. Empty when the installation is as the list found it; else
  // the first path that could not be put back, and the folder stays for the
  // next start to try again.
  AnsiString PutBack();
  // Removes the folder and everything in it, the undo's mark last; false
  // when something stays.
  bool Remove();

 private:
  KeptFolder(const AnsiString& installDir, const AnsiString& name, HeldFolder* held);
  AnsiString Path() const { return installDir_ + "\\" + name_; }
  AnsiString KeptPath(size_t index) const;
  bool RestoreKept(size_t index, const KeptFile& kept);
  void ReadList();

  AnsiString installDir_;
  AnsiString name_;
  HeldFolder* held_;
  bool madeNow_ = false;  // made by this run: nothing of a stopped run's in it
  std::optional<KeepList> list_;
};
