// Drive C: of the tests' machine: a folder of the test's own, with TEMP
// (C:\Temp) and an installation of the product as the installer leaves it
// (C:\Durvane with its help, samples and images folders).
#pragma once

#include <string>
#include <vector>

#include "support/host_files.h"

namespace qmtest {

class TestDrive {
 public:
  // C:\ becomes the folder, TEMP is C:\Temp; both folders and the
  // installation's are made when missing.
  void MapDrive();

  // The host path of a path below C:\, given with "/".
  std::string Host(const std::string& relative) const { return drive_ / relative; }
  void Put(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  bool ReadOnly(const std::string& relative) const;
  void MakeReadOnly(const std::string& relative) const;
  // The names in C:\Temp.
  std::vector<std::string> TempFolderContents() const;
  // The names in a folder below C:\ that begin with prefix, sorted.
  std::vector<std::string> NamesIn(const std::string& relative, const std::string& prefix) const;

  TempFolder drive_{"drive-c"};
};

}  // namespace qmtest
