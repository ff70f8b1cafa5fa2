#include "support/test_drive.h"

#include <algorithm>

#include <sys/stat.h>

#include <filesystem>

#include "fake_windows/host_paths.h"
#include "fake_windows/system_ops.h"

namespace qmtest {

void TestDrive::MapDrive() {
  std::filesystem::create_directories(drive_.Path() / "Temp");
  for (const char* folder : {"Durvane/help", "Durvane/samples", "Durvane/images"})
    std::filesystem::create_directories(drive_.Path() / folder);
  fake_windows::SetDriveRoot('C', drive_.Path().string());
  fake_windows::SetEnvOverride("TEMP", "C:\\Temp");
}

void TestDrive::Put(const std::string& relative, const std::string& bytes) const { WriteHostFile(Host(relative), bytes); }

std::string TestDrive::Read(const std::string& relative) const { return ReadHostFile(Host(relative)); }

bool TestDrive::Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

bool TestDrive::ReadOnly(const std::string& relative) const {
  struct stat info {};
  return stat(Host(relative).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

void TestDrive::MakeReadOnly(const std::string& relative) const { chmod(Host(relative).c_str(), 0444); }

std::vector<std::string> TestDrive::TempFolderContents() const {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(Host("Temp"))) names.push_back(item.path().filename());
  return names;
}

std::vector<std::string> TestDrive::NamesIn(const std::string& relative, const std::string& prefix) const {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(Host(relative))) {
    const std::string name = item.path().filename();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qmtest
