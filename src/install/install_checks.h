// What is checked before the installation folder is touched, so that an
// update that cannot be carried through changes nothing: the installation
// folder exists, the group folders the update writes into exist or can be
// made and take files, the drive has room, the machine-wide key takes values.
#pragma once

#include <cstdint>
#include <vector>

#include "context/update_context.h"
#include "package/temp_copies.h"
#include "platform/bytes.h"
#include "platform/files.h"

// The group folders this update writes into, with the context's group lists
// as the decoder extended them: those whose lists name a file, and on a
// later system the help folder, which takes the refresher.
std::vector<AnsiString> GroupFoldersWritten(const UpdateContext& context);

// The texts a folder's problem is told with: the refusal of an update ends
// the program, the resume box stays in a window that offers Update, so its
// texts name no button.
struct FolderTexts {
  const char* missing;      // the installation folder is missing
  const char* notWritable;  // a folder takes no files, or cannot be made
};
FolderTexts RefusalFolderTexts();
FolderTexts ResumeFolderTexts();

// Changes nothing: the installation folder exists, and each group folder
// written is a folder or a name nothing has (made later, once the record
// exists: MakeMissingGroupFolders). The message for the first that is not,
// in the program's words (CP932); empty when all are right.
AnsiString ProblemWithFolders(const UpdateContext& context, const FolderTexts& texts);

// The installation folder and the group folders an update writes into,
// held from before the first file is written until the update ends, so that
// no other program can put a link or another folder at their names while
// the update works in them.
class HeldInstallationFolders {
 public:
  HeldInstallationFolders() = default;
  ~HeldInstallationFolders();
  HeldInstallationFolders(const HeldInstallationFolders&) = delete;
  HeldInstallationFolders& operator=(const HeldInstallationFolders&) = delete;

  // Holds the installation folder and the group folders written that exist,
  // and notes those that nothing has the name of; the message for the first
  // one that is no plain folder (a link) or cannot be held, in the program's
  // words (CP932); empty when all are held or missing.
  AnsiString Hold(const UpdateContext& context, const FolderTexts& texts);

  // Makes each group folder Hold found missing, as the product's installer
  // left it, and holds it. Only after the record is written: the checks
  // before it change nothing. The message for the first that cannot be
  // made or held; empty when all are.
  AnsiString MakeMissingGroupFolders(const FolderTexts& texts);

  // Removes the group folders MakeMissingGroupFolders made, where they are
  // still empty: an update given up before its first file leaves the
  // folders as they were.
  void RemoveMadeFolders();

  // The group folders Hold found missing, which MakeMissingGroupFolders makes.
  const std::vector<AnsiString>& Missing() const { return missing_; }

 private:
  std::vector<HeldFolder*> held_;
  std::vector<AnsiString> missing_;
  std::vector<HeldFolder*> made_;
};

// The checks that change nothing: the drive has room for what is written
// before anything is removed (keptBytes: the kept package, the record, the
// copy of the main executable) and for the new files, less the old files the
// update removes before it copies, and the machine-wide key takes values.
AnsiString ProblemWithRoomOrRights(const UpdateContext& context, const TempCopies& copies, uint64_t keptBytes);

// Whether the group folders written take files, tried by creating a new file
// in each and deleting it again through its handle; the record, written before, has proven the
// installation folder. Once the record exists, a stop in between is cleaned
// up when the update is finished (RemoveInstallLeftovers).
AnsiString ProblemWritingGroupFolders(const UpdateContext& context, const FolderTexts& texts);

// The names the record and the kept package must take beside the
// installation: whatever has them (a file, a folder, a link planted there)
// is removed; the message for the first one that cannot be, in the
// program's words (CP932); empty when both are free.
AnsiString ProblemWithFixedNames(const AnsiString& installDir);

// Removes what the folder checks and the copies of a stopped run may have
// left behind in the installation folder and its group folders: the names
// that begin as theirs do.
void RemoveInstallLeftovers(const AnsiString& installDir);
