#include "package/package_walker.h"

#include <new>
#include <stdexcept>

#include "package/group_list_text.h"
#include "context/package_layout.h"
#include "package/word_run_codec.h"

namespace {

constexpr size_t kSizeFieldBytes = 4;

class CallbackVisitor : public PackageVisitor {
 public:
  explicit CallbackVisitor(const std::function<void(const PackageEntry&)>& onEntry)
      : onEntry_(onEntry) {}
  void OnEntry(const PackageEntry& entry) override {
    if (onEntry_) onEntry_(entry);
  }

 private:
  const std::function<void(const PackageEntry&)>& onEntry_;
};

class Walk {
 public:
  Walk(std::string_view package, const GroupListRefs& lists, PackageVisitor& visitor,
       const FolderLengths& folders)
      : package_(package), lists_(lists), visitor_(visitor), folders_(folders) {}

  PackageWalkResult Run(bool legacyOs) {
    std::vector<std::string_view> executables{kMainExecutable};
    if (!legacyOs) executables.insert(executables.end(), kCompanionExecutables.begin(), kCompanionExecutables.end());
    // The names known before the first byte: the seeds of the lists and the executables.
    for (int group = kHelpGroup; group <= kImagesGroup; ++group) {
      for (const std::string& name : lists_.ForGroup(group)) {
        if (!Acceptable(group, name)) return result_;
      }
    }
    for (std::string_view name : executables) {
      if (!Acceptable(0, name)) return result_;
    }
    for (int group = kHelpGroup; group <= kImagesGroup; ++group) {
      if (!WalkGroup(group)) return result_;
    }
    for (size_t i = 0; i < executables.size(); ++i) {
      if (!ReadEntry(0, i, std::string(executables[i]))) return result_;
    }
    result_.endPosition = position_;
    return result_;
  }

 private:
  // The list may grow during its own walk: the bound is taken before every pass.
  bool WalkGroup(int group) {
    std::vector<std::string>& list = lists_.ForGroup(group);
    for (size_t index = 0; index < list.size(); ++index) {
      visitor_.BeforeGroupPass(group);
      // A copy: appending to the list may move its names.
      if (!ReadEntry(group, index, std::string(list[index]))) return false;
    }
    return true;
  }

  bool ReadEntry(int group, size_t listIndex, const std::string& name) {
    PackageEntry entry;
    entry.ordinal = result_.entriesRead;
    entry.group = group;
    entry.listIndex = listIndex;
    entry.name = name;
    entry.offset = position_;
    if (!ReadSizeField(package_, &position_, &entry.sizeField)) {
      return Stop(PackageWalkStatus::kTruncated, name);
    }
    content_.clear();
    if (!name.empty()) {
      entry.groupList = group != 0 && IsGroupListName(name);
      const size_t dataStart = position_;
      const PackageWalkStatus status = Decode(entry);
      if (status != PackageWalkStatus::kComplete) return Stop(status, name);
      entry.encodedLength = position_ - dataStart;
      entry.content = content_;
    }
    ++result_.entriesRead;
    visitor_.OnEntry(entry);
    if (entry.groupList) return AppendListedNames(group, listIndex);
    return true;
  }

  // Decodes the entry's data: whole into content_, or in pieces to the
  // visitor, keeping only a group list file's bytes, whose names are needed.
  PackageWalkStatus Decode(PackageEntry& entry) {
    try {
      EntryDecodeStatus status;
      if (!visitor_.TakesPieces()) {
        status = DecodeEntryData(package_, &position_, entry.sizeField, &content_);
        entry.decodedLength = content_.size();
      } else {
        if (!visitor_.BeginContent(entry)) return PackageWalkStatus::kStopped;
        status = DecodeEntryDataInPieces(package_, &position_, entry.sizeField, kPackagePieceBytes,
                                         [&](std::string_view piece) {
                                           if (entry.groupList) content_.append(piece);
                                           entry.decodedLength += piece.size();
                                           return visitor_.AddContent(piece);
                                         });
        if (status == EntryDecodeStatus::kOk && !visitor_.EndContent(entry)) return PackageWalkStatus::kStopped;
      }
      if (status == EntryDecodeStatus::kTruncated) return PackageWalkStatus::kTruncated;
      if (status == EntryDecodeStatus::kStopped) return PackageWalkStatus::kStopped;
      return PackageWalkStatus::kComplete;
    } catch (const std::bad_alloc&) {
      // A 32-bit process runs out of address space long before the size
      // fields run out of range.
    } catch (const std::length_error&) {
      // Past the longest string this build can hold.
    }
    content_.clear();
    content_.shrink_to_fit();
    return PackageWalkStatus::kTooLarge;
  }

  // Appends the names of a group list file to its group. Every name still to
  // be walked needs at least a size field, so a list that names more entries
  // than the rest of the package can hold marks it as cut short at once; this
  // also bounds the list's growth by the package's size.
  bool AppendListedNames(int group, size_t listIndex) {
    std::vector<std::string>& list = lists_.ForGroup(group);
    const size_t remaining = package_.size() - position_;
    bool ok = true;
    ForEachGroupListName(content_, [&](std::string_view name) {
      if (!(ok = Acceptable(group, name))) return false;
      list.emplace_back(name);
      const size_t pending = list.size() - listIndex - 1;
      if (pending > remaining / kSizeFieldBytes) {
        // Reported at the next entry: the rest cannot hold all that follow.
        return ok = Stop(PackageWalkStatus::kTruncated, list[listIndex + 1]);
      }
      return true;
    });
    return ok;
  }

  // A name is written into TEMP and installed under its group's folder.
  bool Acceptable(int group, std::string_view name) {
    if (!IsPlainPackageName(name)) return Stop(PackageWalkStatus::kUnsafeName, std::string(name));
    if (!NameFitsInPaths(folders_, InstalledFolderPart(group, name), name)) {
      return Stop(PackageWalkStatus::kNameTooLong, std::string(name));
    }
    return true;
  }

  // Records why the walk ends here; false, for the callers to pass on.
  bool Stop(PackageWalkStatus status, std::string name) {
    result_.status = status;
    result_.name = std::move(name);
    result_.endPosition = position_;
    return false;
  }

  std::string_view package_;
  const GroupListRefs& lists_;
  PackageVisitor& visitor_;
  const FolderLengths folders_;
  size_t position_ = 0;
  std::string content_;
  PackageWalkResult result_;
};

}  // namespace

std::vector<std::string>& GroupListRefs::ForGroup(int group) const {
  switch (group) {
    case kHelpGroup:
      return help;
    case kSamplesGroup:
      return samples;
    default:
      return images;
  }
}

PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupListRefs& lists,
                              PackageVisitor& visitor, const FolderLengths& folders) {
  return Walk(package, lists, visitor, folders).Run(legacyOs);
}

PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupListRefs& lists,
                              const std::function<void(const PackageEntry&)>& onEntry,
                              const FolderLengths& folders) {
  CallbackVisitor visitor(onEntry);
  return WalkPackage(package, legacyOs, lists, visitor, folders);
}
