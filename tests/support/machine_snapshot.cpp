#include "support/machine_snapshot.h"

#include <sys/stat.h>

#include "fake_windows/memory_registry.h"
#include "support/host_files.h"

namespace qmtest {
namespace {

bool ReadOnly(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

// The line of text around a byte.
std::string LineAt(const std::string& text, size_t at) {
  const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

}  // namespace

Machine Snapshot(const std::filesystem::path& folder) {
  Machine machine;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    machine.files[name] = entry.is_directory() ? "<folder>"
                                               : ReadHostFile(entry.path()) + (ReadOnly(entry.path()) ? " (read-only)" : "");
  }
  machine.registry = fake_windows::TheMemoryRegistry().SaveRegText();
  return machine;
}

std::string Describe(const Machine& machine) {
  std::string text;
  for (const auto& [name, bytes] : machine.files) text += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return text + machine.registry;
}

std::string Differences(const Machine& machine, const Machine& other) {
  std::string text;
  std::map<std::string, std::string> all = machine.files;
  all.insert(other.files.begin(), other.files.end());
  for (const auto& [name, _] : all) {
    auto a = machine.files.find(name), b = other.files.find(name);
    if (a == machine.files.end()) text += "  missing " + name + "\n";
    else if (b == other.files.end()) text += "  extra " + name + "\n";
    else if (a->second != b->second) text += "  differs " + name + " (" + a->second.substr(0, 40) + ")\n";
  }
  if (machine.registry != other.registry) {
    size_t at = 0;
    while (at < machine.registry.size() && at < other.registry.size() && machine.registry[at] == other.registry[at]) ++at;
    text += "  the registry differs at: " + LineAt(machine.registry, at) + " / " + LineAt(other.registry, at) + "\n";
  }
  return text;
}

}  // namespace qmtest
