// A host folder for one test under its former name, for tests written
// against it: new tests use qmtest::TempFolder and qmtest::ReadHostFile and
// WriteHostFile (support/host_files.h). To be removed once no test uses it.
#pragma once

#include <string>

#include "support/host_files.h"

class PosixTempFolder : public qmtest::TempFolder {
 public:
  PosixTempFolder() : TempFolder("posix"), path_(TempFolder::Path().string()) {}
  const std::string& Path() const { return path_; }

  static void WriteHostFile(const std::string& path, const std::string& data) { qmtest::WriteHostFile(path, data); }
  static std::string ReadHostFile(const std::string& path) { return qmtest::ReadHostFile(path); }

 private:
  std::string path_;
};
