// A folder under the system's temporary folder for one test, removed with
// everything in it when the test ends. Readable by every user, because nginx
// and tinyproxy may drop their privileges when started by root.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qmtest {

class TempFolder {
 public:
  explicit TempFolder(const std::string& label) {
    std::string base = std::filesystem::temp_directory_path() / ("qm-" + label + "-XXXXXX");
    if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed for " + base);
    ::chmod(base.c_str(), 0755);
    path_ = base;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qmtest
