#include "install/work_folder.h"

#include "install/private_names.h"

WorkFolder::WorkFolder(const AnsiString& parent, const char* prefix) {
  const AnsiString name = UnforeseeableName(prefix, "");
  if (name.empty() || parent.empty()) return;
  const AnsiString path = parent + "\\" + name;
  held_ = Files().createPrivateFolder(path);
  if (held_) path_ = path;
}

WorkFolder::~WorkFolder() {
  if (held_) Files().releaseFolder(held_, true);
}

void WorkFolder::RemoveLeftovers(const AnsiString& parent, const char* prefix) {
  std::vector<std::string> names;
  if (parent.empty() || !Files().listNames(parent, prefix, &names)) return;
  for (const std::string& name : names) {
    const AnsiString path = parent + "\\" + name;
    if (!IsUnforeseeableName(name, prefix, "") || Files().nameKind(path) != NameKind::kFolder) continue;
    HeldFolder* held = Files().holdFolder(path);
    if (!held) continue;
    std::vector<std::string> inside;
    if (Files().listNames(path, "", &inside))
      for (const std::string& item : inside) Files().removeName(path + "\\" + item);
    Files().releaseFolder(held, true);
  }
}
