#include "probe_files.h"

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool WriteNewFile(const std::string& path, const std::string& bytes) {
  HeldFile* file = Files().createNew(path);
  if (!file) return false;
  const bool written = Files().appendToFile(file, bytes.data(), bytes.size());
  return Files().closeFile(file) && written;
}

bool ReadHeld(HeldFile* file, std::string* bytes) { return Files().readFromFile(file, 0, 1u << 20, bytes); }

bool ReadPlainFile(const std::string& path, std::string* bytes) {
  uint64_t size = 0;
  HeldFile* file = Files().openPlainFile(path, 1u << 20, &size);
  if (!file) return false;
  const bool read = ReadHeld(file, bytes);
  Files().closeFile(file);
  return read && bytes->size() == size;
}

const char* KindName(NameKind kind) {
  switch (kind) {
    case NameKind::kNothing: return "nothing";
    case NameKind::kFile: return "file";
    case NameKind::kFolder: return "folder";
    case NameKind::kLink: return "link";
    case NameKind::kLinkedFile: return "linked file";
    case NameKind::kUnknown: return "unknown";
  }
  return "?";
}

std::string KindText(const std::string& path) { return std::string("kind ") + KindName(Files().nameKind(path)); }
