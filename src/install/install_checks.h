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

// A group folder that is missing is made, as the product's installer left
// it. The message for the first folder that is missing (the installation
// folder) or cannot be made, in the program's words (CP932); empty when all
// are there.
AnsiString ProblemWithFolders(const UpdateContext& context);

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

  // Holds them all; the message for the first one that is no plain folder
  // (a link) or cannot be held, in the program's words (CP932); empty when
  // all are held.
  AnsiString Hold(const UpdateContext& context);

 private:
  std::vector<HeldFolder*> held_;
};

// The checks that change nothing: the drive has room for the kept package
// and the record (keptBytes) and for the new files, less the old files the
// update removes before it copies, and the machine-wide key takes values.
AnsiString ProblemWithRoomOrRights(const UpdateContext& context, const TempCopies& copies, uint64_t keptBytes);

// Whether the group folders written take files, tried by creating a new file
// in each and deleting it again through its handle; the record, written before, has proven the
// installation folder. Once the record exists, a stop in between is cleaned
// up when the update is finished (RemoveInstallLeftovers).
AnsiString ProblemWritingGroupFolders(const UpdateContext& context);

// The names the record and the kept package must take beside the
// installation: whatever has them (a file, a folder, a link planted there)
// is removed; the message for the first one that cannot be, in the
// program's words (CP932); empty when both are free.
AnsiString ProblemWithFixedNames(const AnsiString& installDir);

// Removes what the folder checks and the copies of a stopped run may have
// left behind in the installation folder and its group folders: the names
// that begin as theirs do.
void RemoveInstallLeftovers(const AnsiString& installDir);
