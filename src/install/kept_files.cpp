#include "install/kept_files.h"

#include <algorithm>
#include <map>

#include "install/plain_files.h"
#include "install/private_names.h"
#include "install/update_record.h"
#include "platform/hex_and_decimal.h"

namespace {

constexpr char kListName[] = "list";
constexpr char kUndoName[] = "undo";
constexpr size_t kPiece = size_t{1} << 20;
constexpr uint64_t kUndoMarkMaxBytes = 64 * 1024;

// What a kept file or a file of the installation may be handled as: a plain
// file, or one with other names, of which only this name is touched.
bool IsFileName(NameKind kind) { return kind == NameKind::kFile || kind == NameKind::kLinkedFile; }

AnsiString FolderPartOf(const AnsiString& place) { return place.substr(0, place.rfind('\\')); }

// Copies the file at from into a new file at to, as it is read, and names
// it only where what was read is exactly what the list kept; a file the
// list could not read is taken as it is read now, its size and digest
// going to *kept.
bool CopyAsListed(const AnsiString& from, const AnsiString& folder, const AnsiString& to, KeptFile* kept,
                  DigestKind kind) {
  uint64_t size = 0;
  HeldFile* in = Files().openPlainFile(from, kept->read ? kept->size : UINT64_MAX, &size);
  if (!in) return false;
  const AnsiString name = UnforeseeableName(kWritingPrefix, ".tmp");
  HeldFile* out = name.empty() ? nullptr : Files().createNew(folder + "\\" + name);
  bool ok = out && (!kept->read || size == kept->size);
  TDigest digest(kind);
  for (uint64_t at = 0; ok && at < size;) {
    std::string piece;
    ok = Files().readFromFile(in, at, static_cast<size_t>(std::min<uint64_t>(kPiece, size - at)), &piece) &&
         !piece.empty() && Files().appendToFile(out, piece.data(), piece.size());
    digest.Add(piece.data(), piece.size());
    at += piece.size();
  }
  Files().closeFile(in);
  std::vector<uint8_t> read;
  ok = ok && digest.Finish(&read) && (!kept->read || read == kept->digest) && Files().flushFile(out) &&
       Files().nameHeldFile(out, to);
  if (ok && !kept->read) {
    kept->size = size;
    kept->digest = read;
  }
  if (!out) return false;
  if (!ok) {
    Files().deleteHeldFile(out);
    return false;
  }
  return Files().closeFile(out);
}

// The installation's folders an undo works in, held while it does, so that
// nothing is put back through a link another program put at a folder's name.
class HeldPlaces {
 public:
  explicit HeldPlaces(const AnsiString& installDir) : installDir_(installDir) {}
  ~HeldPlaces() {
    for (auto& [part, folder] : held_)
      if (folder) Files().releaseFolder(folder, false);
  }
  HeldPlaces(const HeldPlaces&) = delete;
  HeldPlaces& operator=(const HeldPlaces&) = delete;

  // Whether the folder of place is a plain folder, now held.
  bool Holds(const AnsiString& place) {
    const AnsiString part = FolderPartOf(place);
    const auto found = held_.find(part);
    if (found != held_.end()) return found->second != nullptr;
    HeldFolder* folder = Files().holdFolder(installDir_ + part);
    held_[part] = folder;
    return folder != nullptr;
  }

  // Whether place's folder is no folder at all (missing, a file, a link):
  // the update, which worked in held folders alone, put nothing there.
  bool NoFolderAt(const AnsiString& place) const {
    return Files().nameKind(installDir_ + FolderPartOf(place)) != NameKind::kFolder;
  }

  // Lets a group folder go and removes it where it is empty.
  void RemoveFolder(const AnsiString& part) {
    const auto found = held_.find(part);
    if (found != held_.end() && found->second) {
      Files().releaseFolder(found->second, true);
      found->second = nullptr;
      held_.erase(found);
    } else if (Files().nameKind(installDir_ + part) == NameKind::kFolder) {
      Files().removeName(installDir_ + part);
    }
  }

 private:
  AnsiString installDir_;
  std::map<AnsiString, HeldFolder*> held_;
};

// Removes a file of the installation, never a folder: a read-only one
// loses the attribute first, a link goes itself.
bool RemoveFileAt(const AnsiString& path) {
  const NameKind kind = Files().nameKind(path);
  if (kind == NameKind::kNothing) return true;
  if (kind == NameKind::kFile) Files().setAttributes(path, FILE_ATTRIBUTE_NORMAL);
  if (kind == NameKind::kFile || kind == NameKind::kLinkedFile || kind == NameKind::kLink)
    return Files().removeName(path);
  return false;
}

}  // namespace

KeptFolder::KeptFolder(const AnsiString& installDir, const AnsiString& name, HeldFolder* held)
    : installDir_(installDir), name_(name), held_(held) {}

KeptFolder::~KeptFolder() {
  if (held_) Files().releaseFolder(held_, false);
}

std::unique_ptr<KeptFolder> KeptFolder::Make(const AnsiString& installDir) {
  const AnsiString name = UnforeseeableName(kKeptFolderPrefix, "");
  HeldFolder* held = name.empty() ? nullptr : Files().createPrivateFolder(installDir + "\\" + name);
  if (!held) return nullptr;
  std::unique_ptr<KeptFolder> folder(new KeptFolder(installDir, name, held));
  folder->madeNow_ = true;
  return folder;
}

std::unique_ptr<KeptFolder> KeptFolder::Open(const AnsiString& installDir, const AnsiString& name) {
  if (!IsUnforeseeableName(name, kKeptFolderPrefix, "")) return nullptr;
  HeldFolder* held = Files().holdFolder(installDir + "\\" + name);
  if (!held) return nullptr;
  std::unique_ptr<KeptFolder> folder(new KeptFolder(installDir, name, held));
  folder->ReadList();
  return folder;
}

std::vector<AnsiString> KeptFolder::Names(const AnsiString& installDir) {
  std::vector<std::string> names;
  std::vector<AnsiString> kept;
  if (!Files().listNames(installDir, kKeptFolderPrefix, &names)) return kept;
  for (const std::string& name : names)
    if (IsUnforeseeableName(name, kKeptFolderPrefix, "")) kept.push_back(name);
  std::sort(kept.begin(), kept.end());
  return kept;
}

void KeptFolder::ReadList() {
  std::string text;
  list_.reset();
  if (ReadPlainFile(Path() + "\\" + kListName, kKeepListMaxBytes, &text)) list_ = ParseKeepList(text);
}

AnsiString KeptFolder::KeptPath(size_t index) const { return Path() + "\\" + std::to_string(index) + ".kept"; }

bool KeptFolder::WriteList(const KeepList& list) {
  const AnsiString path = Path() + "\\" + kListName;
  // Without a whole list nothing had changed: whatever a stopped run left
  // in the folder goes with the list it may have begun.
  if (!list_ && !madeNow_) {
    std::vector<std::string> names;
    if (!Files().listNames(Path(), "", &names)) return false;
    for (const std::string& name : names) RemoveFileAt(Path() + "\\" + name);
  }
  if (Files().nameKind(path) != NameKind::kNothing && !Files().removeName(path)) return false;
  if (!WriteNewFileAs(Path(), path, FormatKeepList(list))) return false;
  list_ = list;
  return true;
}

bool KeptFolder::Keep(const AnsiString& place, bool copy) {
  if (!list_) return false;
  auto& kept = list_->kept;
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptFile& k) { return k.place == place; });
  if (found == kept.end()) return true;  // nothing was there: the list has it added
  const AnsiString keptPath = KeptPath(static_cast<size_t>(found - kept.begin()));
  if (Files().nameKind(keptPath) != NameKind::kNothing) {
    if (found->read) return true;  // kept by an earlier run
    // A copy whose size and digest never reached the list: the file it
    // was copied from is still in place, and is copied again.
    if (!RemoveFileAt(keptPath)) return false;
  }
  const AnsiString from = installDir_ + place;
  const NameKind kind = Files().nameKind(from);
  if (kind == NameKind::kNothing) return true;  // gone, whatever took it: nothing to remove
  if (!IsFileName(kind)) return false;
  if (!copy) return Files().moveNoReplace(from, keptPath);
  const bool wasRead = found->read;
  KeptFile copied = *found;
  if (!CopyAsListed(from, Path(), keptPath, &copied, list_->digestKind)) return false;
  if (wasRead) return true;
  // The copy's size and digest reach the list before the file may go.
  KeepList listed = *list_;
  listed.kept[static_cast<size_t>(found - kept.begin())] = copied;
  if (!WriteList(listed)) {
    RemoveFileAt(keptPath);
    return false;
  }
  return true;
}

bool KeptFolder::MarkUndo(const AnsiString& reason) {
  if (UndoMarked()) return true;
  return WriteNewFileAs(Path(), Path() + "\\" + kUndoName, LowerHex(reason.data(), reason.size()) + "\n");
}

std::optional<AnsiString> KeptFolder::UndoMarked() const {
  std::string text;
  std::string reason;
  if (!ReadPlainFile(Path() + "\\" + kUndoName, kUndoMarkMaxBytes, &text)) return std::nullopt;
  // A mark cut short is a mark all the same: its reason is then unknown.
  if (text.empty() || text.back() != '\n' || !ParseLowerHex(std::string_view(text).substr(0, text.size() - 1), &reason))
    return AnsiString();
  return reason;
}

// A kept file goes back only where it is exactly the one listed; the file
// the update put at its place goes first. A kept file no longer there went
// back before, or never left.
bool KeptFolder::RestoreKept(size_t index, const KeptFile& kept) {
  const AnsiString keptPath = KeptPath(index);
  const AnsiString to = installDir_ + kept.place;
  const NameKind kind = Files().nameKind(keptPath);
  // A copy whose size and digest never reached the list was made before
  // its file went, which is still in place: the copy goes.
  if (kind != NameKind::kNothing && !kept.read) return RemoveFileAt(keptPath);
  if (kind == NameKind::kNothing) {
    if (Files().nameKind(to) == NameKind::kFile)
      Files().setAttributes(to, kept.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
    return true;
  }
  uint64_t size = 0;
  std::vector<uint8_t> digest;
  if (!IsFileName(kind) || !DigestOfPlainFile(keptPath, kept.size, list_->digestKind, &size, &digest) ||
      size != kept.size || digest != kept.digest)
    return false;
  // An empty folder put at the name goes too; one that holds anything stays,
  // and the file cannot go back.
  const bool cleared = Files().nameKind(to) == NameKind::kFolder ? Files().removeName(to) : RemoveFileAt(to);
  if (!cleared || !Files().moveNoReplace(keptPath, to)) return false;
  if (kept.readOnly) Files().setAttributes(to, FILE_ATTRIBUTE_READONLY);
  return true;
}

AnsiString KeptFolder::PutBack() {
  if (!list_) return AnsiString();  // nothing had changed before the list was written
  HeldPlaces places(installDir_);
  AnsiString first;
  const auto failed = [&](const AnsiString& place) {
    if (first.empty()) first = installDir_ + place;
  };
  for (const AnsiString& place : list_->added) {
    // A folder at an added place is none of the update's: it stays.
    if (!places.Holds(place)) {
      if (!places.NoFolderAt(place)) failed(place);
    } else if (Files().nameKind(installDir_ + place) != NameKind::kFolder && !RemoveFileAt(installDir_ + place)) {
      failed(place);
    }
  }
  for (size_t i = 0; i < list_->kept.size(); ++i) {
    const KeptFile& kept = list_->kept[i];
    if (!places.Holds(kept.place) || !RestoreKept(i, kept)) failed(kept.place);
  }
  for (const AnsiString& place : list_->readOnlyCleared) {
    if (!places.Holds(place)) {
      failed(place);
    } else if (Files().nameKind(installDir_ + place) == NameKind::kFile) {
      Files().setAttributes(installDir_ + place, FILE_ATTRIBUTE_READONLY);
    }
  }
  for (const AnsiString& place : list_->foldersMade) places.RemoveFolder(place);
  return first;
}

bool KeptFolder::Remove() {
  std::vector<std::string> names;
  if (!Files().listNames(Path(), "", &names)) return false;
  // The mark goes last: a stop in between leaves an undo that is over, and
  // the next start only removes what is left.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int ra = a == kUndoName ? 2 : a == kListName ? 1 : 0;
    const int rb = b == kUndoName ? 2 : b == kListName ? 1 : 0;
    return ra != rb ? ra < rb : a < b;
  });
  bool removed = true;
  for (const std::string& name : names) removed = RemoveFileAt(Path() + "\\" + name) && removed;
  HeldFolder* held = held_;
  held_ = nullptr;
  return Files().releaseFolder(held, true) && removed;
}
