// The rights a folder has, as the NT family reports them, and the ones a
// private folder of this process should have; through advapi32's functions
// looked up at run time, so that the probe loads where the program does.
#pragma once

#include <string>
#include <vector>

struct AllowedEntry {
  std::wstring who;  // "S-1-5-18", ...
  unsigned long rights;
  unsigned char flags;  // inheritance
};

struct FolderRights {
  bool protectedList = false;  // nothing inherited from the folder above
  bool onlyAllowed = true;     // no entry of another kind (a denial, an audit)
  std::vector<AllowedEntry> allowed;
};

// False when the system cannot tell.
bool ReadFolderRights(const std::string& path, FolderRights* rights);

// The system, the administrators, and the user when this process is not an
// administrator by its token; sorted. False when the system cannot tell.
bool ExpectedPrivateOwners(std::vector<std::wstring>* who);

// For reports.
std::string Narrow(const std::wstring& text);
