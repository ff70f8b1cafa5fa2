// Where each file of an update goes, as the decoded group lists and the
// package's fixed frame say, and what the update will change there.
#pragma once

#include <map>
#include <vector>

#include "context/update_context.h"
#include "install/keep_list.h"
#include "platform/bytes.h"

// One destination of the update's files.
struct UpdateDestination {
  AnsiString name;    // the file's name in the package
  AnsiString place;   // its path below the installation folder, as "\help\a.htm"
  bool removedFirst;  // an installed file is removed first; else one is only added where none is
};

// Every destination, by its full path: one entry each, however often the
// lists name it.
std::map<AnsiString, UpdateDestination> UpdateDestinations(const UpdateContext& context);

// What the update will change, as the installation holds it now: each file
// it removes first (kept, with its size, digest and read-only state), each
// destination nothing has (added), the preloader that stays but loses its
// read-only attribute, and the group folders in foldersToMake (full
// paths). False, with the file's path in *unreadable, when a file to keep
// cannot be read or its digest made: it could not be put back. The main
// executable alone may be unreadable (held by the running product): it is
// listed as held, and read when it is kept.
bool MakeKeepList(const UpdateContext& context, const std::vector<AnsiString>& foldersToMake, DigestKind kind,
                  KeepList* list, AnsiString* unreadable);
