// Walks a package in the order the updater reads it: the help, samples and
// images groups over their growing group lists (breadth-first, since names
// that a group list file lists are appended behind the ones still to come),
// the main executable, and on later systems the companion executables. Each
// entry is decoded in memory and handed to a visitor; the walker itself
// touches no file, so the updater and the makers' tool share it.
//
// Unlike a plain read of the stream, the walk stops with an error instead of
// going on with stale bytes when the package ends early, and it refuses a
// listed name that would address a file outside the folder it is joined to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The three group lists of the run state; the walk appends to them.
struct GroupLists {
  std::vector<std::string>& help;
  std::vector<std::string>& samples;
  std::vector<std::string>& images;

  // group: 1 help, 2 samples, 3 images.
  std::vector<std::string>& ForGroup(int group) const;
};

struct PackageEntry {
  size_t ordinal = 0;        // place in the package, from 0
  int group = 0;             // 1 to 3 for a group's entry, 0 for an executable
  size_t listIndex = 0;      // index in the group's list, or among the executables
  std::string_view name;     // empty for an empty slot
  int32_t sizeField = 0;     // as read
  size_t offset = 0;         // of the size field in the package
  size_t encodedLength = 0;  // bytes read after the size field (none for an empty slot)
  std::string_view content;  // the decoded bytes
  bool groupList = false;    // a group list file, whose names were appended

  bool EmptySlot() const { return name.empty(); }
};

class PackageVisitor {
 public:
  virtual ~PackageVisitor() = default;
  // Before each pass over a group's list, empty slots included, ahead of its
  // size field (the updater repaints its picture here for the help group).
  virtual void BeforeGroupPass([[maybe_unused]] int group) {}
  // Every entry in package order, empty slots included.
  virtual void OnEntry(const PackageEntry& entry) = 0;
  // The bytes whose text the group list file lists, called after OnEntry. A
  // visitor that writes files may return what reading the file back gives
  // (nothing when that fails); by default the decoded bytes are used.
  virtual std::string ListFileBytes(const PackageEntry& entry) {
    return std::string(entry.content);
  }
};

enum class PackageWalkStatus {
  kComplete,
  kTruncated,   // the package ends before an expected size field or its data
  kUnsafeName,  // a listed name is not a plain file name
};

struct PackageWalkResult {
  PackageWalkStatus status = PackageWalkStatus::kComplete;
  // Behind the last byte read. Bytes after it belong to no expected entry.
  size_t endPosition = 0;
  // kTruncated: the entry that could not be read; kUnsafeName: the name.
  std::string name;
  size_t entriesRead = 0;
};

PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupLists& lists,
                              PackageVisitor& visitor);

// The same with a plain callback per entry and the decoded bytes as list text.
PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupLists& lists,
                              const std::function<void(const PackageEntry&)>& onEntry);
