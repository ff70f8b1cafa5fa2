// Host files for tests: a folder of the test's own, removed with everything in
// it when the test ends, and whole files read and written byte for byte.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qmtest {

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder under the system's temporary folder. Readable by every user,
// because nginx and tinyproxy may drop their privileges when started by root.
class TempFolder {
 public:
  explicit TempFolder(const std::string& label = "test") {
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
