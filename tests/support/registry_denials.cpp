#include "support/registry_denials.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "fake_windows/memory_registry.h"

namespace qmtest {
namespace {

using KeyName = std::pair<RegRoot, std::string>;  // the root and the folded path

struct Denials {
  RegistryOps below{};
  std::set<KeyName> open;
  std::set<KeyName> write;
  std::map<RegKey*, KeyName> openKeys;
};

Denials& TheDenials() {
  static Denials denials;
  return denials;
}

// The folded path of the key's first count components.
std::string FoldedPrefix(const std::vector<std::string>& components, size_t count) {
  std::string folded;
  for (size_t i = 0; i < count; ++i) folded += (i ? "\\" : "") + fake_windows::FoldRegistryName(components[i]);
  return folded;
}

// Opening a key denied for opening fails, and so does creating any key
// below one: the missing rights stop the walk there.
RegKey* Open(RegRoot root, const std::string& path, RegAccess access, bool create) {
  Denials& denials = TheDenials();
  const std::vector<std::string> components = fake_windows::RegistryKeyComponents(path);
  for (size_t depth = 0; depth <= components.size(); ++depth) {
    const bool denied = denials.open.count({root, FoldedPrefix(components, depth)}) > 0;
    if (denied && (depth == components.size() || (create && !fake_windows::TheMemoryRegistry().KeyExists(root, path))))
      return nullptr;
  }
  RegKey* key = denials.below.open(root, path, access, create);
  if (key) denials.openKeys[key] = {root, FoldedPrefix(components, components.size())};
  return key;
}

void Close(RegKey* key) {
  TheDenials().openKeys.erase(key);
  TheDenials().below.close(key);
}

bool Set(RegKey* key, const std::string& name, const RegValue& value) {
  Denials& denials = TheDenials();
  const auto found = denials.openKeys.find(key);
  if (found != denials.openKeys.end() && denials.write.count(found->second)) return false;
  return denials.below.set(key, name, value);
}

KeyName Named(RegRoot root, const std::string& path) {
  const std::vector<std::string> components = fake_windows::RegistryKeyComponents(path);
  return {root, FoldedPrefix(components, components.size())};
}

}  // namespace

void DenyOpen(RegRoot root, const std::string& path) { TheDenials().open.insert(Named(root, path)); }
void DenyWrite(RegRoot root, const std::string& path) { TheDenials().write.insert(Named(root, path)); }

void LiftDenials() {
  TheDenials().open.clear();
  TheDenials().write.clear();
}

void EnforceRegistryDenials() {
  Denials& denials = TheDenials();
  denials = Denials{};
  denials.below = Registry();
  Registry().open = Open;
  Registry().close = Close;
  Registry().set = Set;
}

}  // namespace qmtest
