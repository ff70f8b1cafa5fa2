#include "install/partial_package.h"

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

}  // namespace

AnsiString PartialPackage::AboutText(const AnsiString& validator) const {
  return std::string(kAboutFirstLine) + "\n" + "size " + std::to_string(claim_.size) + "\n" + "sha256 " +
         LowerHex(claim_.sha256.data(), claim_.sha256.size()) + "\n" + "sha1 " +
         LowerHex(claim_.sha1.data(), claim_.sha1.size()) + "\n" + "validator " + HexField(validator) + "\nend\n";
}

PartialPackage::PartialPackage(const AnsiString& tempDir, const PackageClaim& claim, TMemoryStream& memory)
    : tempDir_(tempDir), claim_(claim), memory_(memory) {
  std::vector<std::string> names;
  if (tempDir_.empty() || !Files().listNames(tempDir_, kPartialFolderPrefix, &names)) return;
  for (const std::string& name : names) {
    if (!IsUnforeseeableName(name, kPartialFolderPrefix, "")) continue;
    if (folder_.empty()) {
      Adopt(name);
      if (!folder_.empty()) continue;
    }
    HeldFolder* other = Files().holdFolder(tempDir_ + "\\" + name);
    if (other) RemoveFolder(tempDir_ + "\\" + name, other);
  }
}

PartialPackage::~PartialPackage() {
  if (file_) Files().closeFile(file_);
  if (held_) Files().releaseFolder(held_, false);
}

// Takes an earlier run's folder where it holds this package's first bytes
// and a validator for them; leaves folder_ empty (and the folder to go)
// otherwise.
void PartialPackage::Adopt(const AnsiString& name) {
  const AnsiString path = tempDir_ + "\\" + name;
  HeldFolder* held = Files().holdFolder(path);
  if (!held) return;
  std::string about;
  std::string validator;
  bool ours = ReadPlainFile(path + "\\" + kAboutName, kAboutMaxBytes, &about);
  if (ours) {
    const size_t at = about.rfind("validator ");
    const std::string expected = AboutText(AnsiString());
    ours = at != std::string::npos && about.compare(0, at, expected, 0, expected.rfind("validator ")) == 0 &&
           about.size() > at + 10 + 5 && about.compare(about.size() - 5, 5, "\nend\n") == 0 &&
           ParseLowerHex(about.substr(at + 10, about.size() - 5 - at - 10), &validator) && !validator.empty();
  }
  std::string bytes;
  ours = ours && ReadPlainFile(path + "\\" + kPackageName, claim_.size, &bytes) && !bytes.empty() &&
         bytes.size() < claim_.size;
  if (ours) file_ = Files().openForAppending(path + "\\" + kPackageName);
  if (!ours || !file_) {
    Files().releaseFolder(held, false);
    return;
  }
  folder_ = path;
  held_ = held;
  memory_.Write(bytes.data(), bytes.size());
  start_ = PackageStart{bytes.size(), validator};
}

void PartialPackage::Forget() {
  if (file_) Files().closeFile(file_);
  file_ = nullptr;
  if (held_) RemoveFolder(folder_, held_);
  held_ = nullptr;
  folder_.clear();
}

void PartialPackage::Write(const char* data, size_t size) {
  memory_.Write(data, size);
  // A disk that takes no more ends the keeping, never the download.
  if (file_ && !Files().appendToFile(file_, data, size)) Forget();
}

void PartialPackage::StartOver() {
  memory_.Clear();
  start_ = PackageStart();
  Forget();
}

// The body that is arriving: kept on the disk only with a validator a
// resume can name. Bytes kept already go on in their file; a new download
// gets a new folder.
void PartialPackage::Validator(const AnsiString& validator) {
  if (validator.empty()) {
    Forget();
    return;
  }
  if (!folder_.empty()) {
    if (validator == start_.validator) return;
    Forget();  // bytes of another validator cannot be resumed
    return;
  }
  const AnsiString name = tempDir_.empty() ? AnsiString() : UnforeseeableName(kPartialFolderPrefix, "");
  HeldFolder* held = name.empty() ? nullptr : Files().createPrivateFolder(tempDir_ + "\\" + name);
  if (!held) return;
  folder_ = tempDir_ + "\\" + name;
  held_ = held;
  file_ = Files().createNew(folder_ + "\\" + kPackageName);
  if (!file_ || !WriteNewFileAs(folder_, folder_ + "\\" + kAboutName, AboutText(validator))) Forget();
}

void PartialPackage::Finish(bool keep) {
  if (!keep) {
    Forget();
    return;
  }
  if (file_) Files().flushFile(file_);
}
