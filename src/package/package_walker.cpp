#include "package/package_walker.h"

#include "package/group_list_text.h"
#include "package/package_layout.h"
#include "package/package_names.h"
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
  Walk(std::string_view package, const GroupLists& lists, PackageVisitor& visitor)
      : package_(package), lists_(lists), visitor_(visitor) {}

  PackageWalkResult Run(bool legacyOs) {
    for (int group = kHelpGroup; group <= kImagesGroup; ++group) {
      for (const std::string& name : lists_.ForGroup(group)) {
        if (!IsPlainPackageName(name)) {
          Stop(PackageWalkStatus::kUnsafeName, name);
          return result_;
        }
      }
    }
    for (int group = kHelpGroup; group <= kImagesGroup; ++group) {
      if (!WalkGroup(group)) return result_;
    }
    if (!ReadEntry(0, 0, std::string(kMainExecutable))) return result_;
    if (!legacyOs) {
      for (size_t i = 0; i < kCompanionExecutables.size(); ++i) {
        if (!ReadEntry(0, i + 1, std::string(kCompanionExecutables[i]))) return result_;
      }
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
      const size_t dataStart = position_;
      if (DecodeEntryData(package_, &position_, entry.sizeField, &content_) !=
          EntryDecodeStatus::kOk) {
        return Stop(PackageWalkStatus::kTruncated, name);
      }
      entry.encodedLength = position_ - dataStart;
      entry.content = content_;
      entry.groupList = group != 0 && IsGroupListName(name);
    }
    ++result_.entriesRead;
    visitor_.OnEntry(entry);
    if (entry.groupList) return AppendListedNames(group, listIndex, entry);
    return true;
  }

  // Appends the names of a group list file to its group. Every name still to
  // be walked needs at least a size field, so a list that names more entries
  // than the rest of the package can hold marks it as cut short at once; this
  // also bounds the list's growth by the package's size.
  bool AppendListedNames(int group, size_t listIndex, const PackageEntry& entry) {
    std::vector<std::string>& list = lists_.ForGroup(group);
    const std::string bytes = visitor_.ListFileBytes(entry);
    const size_t remaining = package_.size() - position_;
    bool ok = true;
    ForEachGroupListName(bytes, [&](std::string_view name) {
      if (!IsPlainPackageName(name)) {
        return ok = Stop(PackageWalkStatus::kUnsafeName, std::string(name));
      }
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

  // Records why the walk ends here; false, for the callers to pass on.
  bool Stop(PackageWalkStatus status, std::string name) {
    result_.status = status;
    result_.name = std::move(name);
    result_.endPosition = position_;
    return false;
  }

  std::string_view package_;
  const GroupLists& lists_;
  PackageVisitor& visitor_;
  size_t position_ = 0;
  std::string content_;
  PackageWalkResult result_;
};

}  // namespace

std::vector<std::string>& GroupLists::ForGroup(int group) const {
  switch (group) {
    case kHelpGroup:
      return help;
    case kSamplesGroup:
      return samples;
    default:
      return images;
  }
}

PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupLists& lists,
                              PackageVisitor& visitor) {
  return Walk(package, lists, visitor).Run(legacyOs);
}

PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupLists& lists,
                              const std::function<void(const PackageEntry&)>& onEntry) {
  CallbackVisitor visitor(onEntry);
  return WalkPackage(package, legacyOs, lists, visitor);
}
