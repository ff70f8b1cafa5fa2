#include "install/partial_package.h"

#include <cstdint>
#include <string_view>

#include "install/line_fields.h"
#include "install/plain_files.h"
#include "install/private_names.h"

namespace {

constexpr char kAboutName[] = "about";
constexpr char kPackageName[] = "package";
constexpr char kAboutFirstLine[] = "quillmoor-partial 1";
constexpr uint64_t kAboutMaxBytes = 4096;

// Removes what is in a folder of ours and the folder, never following a link.
void RemoveFolder(const AnsiString& path, HeldFolder* held) {
  std::vector<std::string> names;
  if (Files().listNames(path, "", &names))
    for (const std::string& name : names) Files().removeName(path + "\\" + name);
  Files().releaseFolder(held, true);
}

// What a folder's about file says, where it is a whole one of ours: the
// lines that name the package (through "sha1"), and the validator.
bool ReadAbout(const AnsiString& folder, std::string* packageLines, std::string* validator) {
  std::string about;
  if (!ReadPlainFile(folder + "\\" + kAboutName, kAboutMaxBytes, &about)) return false;
  const size_t at = about.rfind("validator ");
  if (at == std::string::npos || about.compare(0, sizeof kAboutFirstLine, std::string(kAboutFirstLine) + "\n") != 0 ||
      about.size() <= at + 10 + 5 || about.compare(about.size() - 5, 5, "\nend\n") != 0 ||
      !ParseLowerHex(about.substr(at + 10, about.size() - 5 - at - 10), validator) || validator->empty())
    return false;
  *packageLines = about.substr(0, at);
  return true;
}

// The length of the package's first bytes in folder: a plain file, shorter
// than the package's size; 0 where there are none such.
uint64_t KeptLength(const AnsiString& folder, uint64_t packageSize) {
  uint64_t kept = 0;
  HeldFile* examined = packageSize > 1 ? Files().openPlainFile(folder + "\\" + kPackageName, packageSize - 1, &kept)
                                       : nullptr;
  if (!examined || !Files().closeFile(examined)) return 0;
  return kept;
}

}  // namespace

AnsiString PartialPackage::AboutText(const AnsiString& validator) const {
  return std::string(kAboutFirstLine) + "\n" + "size " + std::to_string(claim_.size) + "\n" + "sha256 " +
         LowerHex(claim_.sha256.data(), claim_.sha256.size()) + "\n" + "sha1 " +
         LowerHex(claim_.sha1.data(), claim_.sha1.size()) + "\n" + "validator " + HexField(validator) + "\nend\n";
}

PartialPackage::PartialPackage(const AnsiString& tempDir, const PackageClaim* claim)
    : tempDir_(tempDir), resumes_(claim != nullptr), claim_(claim ? *claim : PackageClaim()) {
  std::vector<std::string> names;
  if (tempDir_.empty() || !Files().listNames(tempDir_, kPartialFolderPrefix, &names)) return;
  for (const std::string& name : names) {
    if (!IsUnforeseeableName(name, kPartialFolderPrefix, "")) continue;
    if (resumes_ && folder_.empty()) {
      Adopt(name);
      if (!folder_.empty()) continue;
    }
    HeldFolder* other = Files().holdFolder(tempDir_ + "\\" + name);
    if (other) RemoveFolder(tempDir_ + "\\" + name, other);
  }
}

PartialPackage::~PartialPackage() {
  package_.reset();
  if (file_) Files().closeFile(file_);
  if (held_) Files().releaseFolder(held_, false);
}

// Takes an earlier run's folder where it holds this package's first bytes
// and a validator for them; leaves folder_ empty (and the folder to go)
// otherwise. The bytes are not read here: they are judged with the rest,
// read back once the package is whole.
void PartialPackage::Adopt(const AnsiString& name) {
  const AnsiString path = tempDir_ + "\\" + name;
  HeldFolder* held = Files().holdFolder(path);
  if (!held) return;
  std::string packageLines;
  std::string validator;
  const std::string expected = AboutText(AnsiString());
  bool ours = ReadAbout(path, &packageLines, &validator) &&
              packageLines == expected.substr(0, expected.rfind("validator "));
  // A plain file, shorter than the package: what has that name is examined
  // without following it, as every file of ours is.
  const uint64_t kept = ours ? KeptLength(path, claim_.size) : 0;
  ours = kept > 0;
  if (ours) file_ = Files().openForAppending(path + "\\" + kPackageName);
  if (!ours || !file_) {
    Files().releaseFolder(held, false);
    return;
  }
  folder_ = path;
  held_ = held;
  size_ = kept;
  resumable_ = true;
  start_ = PackageStart{kept, validator};
}

void PartialPackage::RemoveUnresumable(const AnsiString& tempDir) {
  std::vector<std::string> names;
  if (tempDir.empty() || !Files().listNames(tempDir, kPartialFolderPrefix, &names)) return;
  for (const std::string& name : names) {
    if (!IsUnforeseeableName(name, kPartialFolderPrefix, "")) continue;
    const AnsiString path = tempDir + "\\" + name;
    HeldFolder* held = Files().holdFolder(path);
    if (!held) continue;
    std::string packageLines;
    std::string validator;
    uint64_t size = 0;
    bool resumable = ReadAbout(path, &packageLines, &validator);
    if (resumable) {
      // The second line: "size" and the package's length in decimal.
      const size_t from = packageLines.find("\nsize ");
      const size_t end = from == std::string::npos ? from : packageLines.find('\n', from + 6);
      resumable = end != std::string::npos &&
                  ParseDecimal(std::string_view(packageLines).substr(from + 6, end - from - 6), UINT32_MAX, &size) &&
                  KeptLength(path, size) > 0;
    }
    if (resumable) {
      Files().releaseFolder(held, false);
    } else {
      RemoveFolder(path, held);
    }
  }
}

bool PartialPackage::MakeFolder() {
  const AnsiString name = tempDir_.empty() ? AnsiString() : UnforeseeableName(kPartialFolderPrefix, "");
  HeldFolder* held = name.empty() ? nullptr : Files().createPrivateFolder(tempDir_ + "\\" + name);
  if (!held) return false;
  folder_ = tempDir_ + "\\" + name;
  held_ = held;
  file_ = Files().createNew(folder_ + "\\" + kPackageName);
  if (!file_) Forget();
  return file_ != nullptr;
}

// The view goes before its file is removed: Windows removes no file that is
// held open.
void PartialPackage::Forget() {
  package_.reset();
  if (file_) Files().closeFile(file_);
  file_ = nullptr;
  if (held_) RemoveFolder(folder_, held_);
  held_ = nullptr;
  folder_.clear();
  size_ = 0;
  resumable_ = false;
}

bool PartialPackage::Write(const char* data, size_t size) {
  if (!file_ || !Files().appendToFile(file_, data, size)) return false;
  size_ += size;
  return true;
}

// The writer goes first: it shares the file with no one, and what reads it
// back shares it for reading alone.
const HeldPackage* PartialPackage::Hold() {
  if (package_ || !file_) return package_.get();
  const bool closed = Files().closeFile(file_);
  file_ = nullptr;
  if (closed) package_ = HeldPackage::Open(folder_ + "\\" + kPackageName, size_);
  return package_.get();
}

void PartialPackage::StartOver() {
  Forget();
  start_ = PackageStart();
}

// The body that is arriving: written on from the kept bytes where they are
// resumed, else to a new folder's file, which says what its bytes are only
// where a resume can name them (a validator, and a build that can judge
// them).
void PartialPackage::Validator(const AnsiString& validator) {
  if (!folder_.empty()) {
    // Bytes of another validator cannot be resumed later.
    if (validator != start_.validator) {
      Files().removeName(folder_ + "\\" + kAboutName);
      resumable_ = false;
    }
    return;
  }
  if (!MakeFolder() || !resumes_ || validator.empty()) return;
  resumable_ = WriteNewFileAs(folder_, folder_ + "\\" + kAboutName, AboutText(validator));
}

// Only a part of the package can be resumed: none of it, or all of it,
// leaves nothing for a later download to ask for.
void PartialPackage::Finish(bool keep) {
  if (!keep || !resumable_ || size_ == 0 || size_ >= claim_.size) {
    Forget();
    return;
  }
  if (file_) Files().flushFile(file_);
}
