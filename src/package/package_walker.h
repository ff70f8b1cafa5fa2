// Walks a package in the order the updater reads it: the help, samples and
// images groups over their growing group lists (breadth-first, since names
// that a group list file lists are appended behind the ones still to come),
// the main executable, and on later systems the companion executables. Each
// entry is decoded in memory and handed to a visitor, whole or piece by
// piece; the walker itself touches no file, so the updater and the makers'
// tool share it.
//
// Unlike a plain read of the stream, the walk stops with an error instead of
// going on with stale bytes when the package ends early, and it refuses a
// name that Windows would not take as a plain file in its folder, or whose
// paths would be too long, before any entry of that name is delivered. The
// names that a group list file lists are always taken from its decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_names.h"

// The three group lists of the run state; the walk appends to them.
struct GroupListRefs {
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
  // The decoded bytes. A visitor that takes pieces sees those of group list
  // files only; it has had the others through AddContent.
  std::string_view content;
  uint64_t decodedLength = 0;  // of the whole entry, also when it came in pieces
  bool groupList = false;      // a group list file, whose names were appended

  bool EmptySlot() const { return name.empty(); }
};

class PackageVisitor {
 public:
  virtual ~PackageVisitor() = default;
  // Before each pass over a group's list, empty slots included, ahead of its
  // size field (the updater repaints its picture here for the help group).
  virtual void BeforeGroupPass([[maybe_unused]] int group) {}

  // True: the decoded bytes of every named entry come through BeginContent,
  // AddContent (pieces of about kPackagePieceBytes) and EndContent while it
  // is decoded, so that no entry is ever held whole. False (the default):
  // they come whole in OnEntry's content. Any of the three returning false
  // ends the walk with kStopped; when the walk ends inside an entry for any
  // reason, EndContent is not called for it.
  virtual bool TakesPieces() const { return false; }
  virtual bool BeginContent([[maybe_unused]] const PackageEntry& entry) { return true; }
  virtual bool AddContent([[maybe_unused]] std::string_view piece) { return true; }
  virtual bool EndContent([[maybe_unused]] const PackageEntry& entry) { return true; }

  // Every entry in package order, empty slots included, once it is decoded
  // in full (after EndContent), before a group list file's names are appended.
  virtual void OnEntry(const PackageEntry& entry) = 0;
};

// The size of the pieces that a visitor taking pieces receives.
constexpr size_t kPackagePieceBytes = size_t{1} << 20;

enum class PackageWalkStatus {
  kComplete,
  kTruncated,    // the package ends before an expected size field or its data
  kUnsafeName,   // a name is not a plain file name (PackageNameProblem)
  kNameTooLong,  // a name's paths would pass kMaxPathBytes
  kTooLarge,     // an entry the walk must hold decodes to more than memory holds
  kStopped,      // the visitor ended the walk
};

struct PackageWalkResult {
  PackageWalkStatus status = PackageWalkStatus::kComplete;
  // Behind the last byte read. Bytes after it belong to no expected entry.
  size_t endPosition = 0;
  // The entry or name the walk stopped at.
  std::string name;
  size_t entriesRead = 0;
};

// folders: the lengths the names are joined to; the updater gives its own
// TempDir and InstallDir, the tool a reference machine's.
PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupListRefs& lists,
                              PackageVisitor& visitor,
                              const FolderLengths& folders = kReferenceFolders);

// The same with a plain callback per entry, each with its whole content.
PackageWalkResult WalkPackage(std::string_view package, bool legacyOs, const GroupListRefs& lists,
                              const std::function<void(const PackageEntry&)>& onEntry,
                              const FolderLengths& folders = kReferenceFolders);
