// The walk over a whole package: the order of entries while group lists
// grow, empty slots, the executables for each kind of system, and the refusal
// of packages that are cut short or name files outside their folder.
#include "package/package_walker.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "unit/package_test_support.h"

namespace {

using package_test::Entry;
using package_test::Repeated;
using package_test::SizeField;

struct Seen {
  int group;
  std::string name;
  int32_t sizeField;
  std::string content;
  bool groupList;
};

struct Lists {
  std::vector<std::string> help{"help.txt"};
  std::vector<std::string> samples{"samples.txt"};
  std::vector<std::string> images{"images.txt"};
  GroupListRefs Refs() { return GroupListRefs{help, samples, images}; }
};

struct Walked {
  PackageWalkResult result;
  std::vector<Seen> entries;
  Lists lists;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Seen& seen : entries) names.push_back(seen.name);
    return names;
  }
};

Walked Walk(const std::string& package, bool legacyOs) {
  Walked walked;
  walked.result = WalkPackage(package, legacyOs, walked.lists.Refs(), [&](const PackageEntry& e) {
    walked.entries.push_back(
        {e.group, std::string(e.name), e.sizeField, std::string(e.content), e.groupList});
  });
  return walked;
}

std::string Executables(bool legacyOs) {
  std::string bytes = Entry("MZ main");
  if (!legacyOs)
    bytes += Entry("MZ update") + Entry("MZ upd_") + Entry("MZ irefr") + Entry("MZ pre");
  return bytes;
}

const std::vector<std::string> kLaterExecutables = {"durvane.exe", "durupdate.exe", "durupd_.exe",
                                                    "irefr.exe", "durPre.exe"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PackageWalk, GroupsGrowBreadthFirstWithANestedListFile) {
  const std::string package = Entry("a,sub.txt,b") + Entry("A") + Entry("c,d") + Entry("B") +
                              Entry("C") + Entry("D") + Entry("s1") + Entry("S1") + Entry("*****") +
                              Executables(false);
  const Walked walked = Walk(package, false);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete) << walked.result.name;
  EXPECT_EQ(walked.Names(),
            Concat({"help.txt", "a", "sub.txt", "b", "c", "d", "samples.txt", "s1", "images.txt"},
                   kLaterExecutables));
  EXPECT_EQ(walked.lists.help,
            (std::vector<std::string>{"help.txt", "a", "sub.txt", "b", "c", "d"}));
  EXPECT_EQ(walked.lists.samples, (std::vector<std::string>{"samples.txt", "s1"}));
  EXPECT_EQ(walked.lists.images, std::vector<std::string>{"images.txt"});
  EXPECT_EQ(walked.entries[4].content, "C");
  EXPECT_EQ(walked.entries[4].group, 1);
  EXPECT_EQ(walked.entries[7].content, "S1");
  EXPECT_EQ(walked.entries[9].group, 0);
  EXPECT_EQ(walked.entries[9].content, "MZ main");
  EXPECT_EQ(walked.result.endPosition, package.size());
  EXPECT_EQ(walked.result.entriesRead, walked.entries.size());
}

TEST(PackageWalk, AListFileAddsToTheGroupBeingWalkedWhateverItsName) {
  // images.txt is named inside the help group: its names join the help group.
  const std::string package = Entry("images.txt") + Entry("x") + Entry("*****") + Entry("*****") +
                              Entry("*****") + Executables(true);
  const Walked walked = Walk(package, true);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete);
  EXPECT_EQ(walked.lists.help, (std::vector<std::string>{"help.txt", "images.txt", "x"}));
  EXPECT_EQ(walked.lists.images, std::vector<std::string>{"images.txt"});
}

TEST(PackageWalk, ARepeatedNameHasTwoEntries) {
  const std::string package = Entry("a,a") + Entry("first") + Entry("second") + Entry("*****") +
                              Entry("*****") + Executables(true);
  const Walked walked = Walk(package, true);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete);
  ASSERT_EQ(walked.entries.size(), 6u);
  EXPECT_EQ(walked.entries[1].name, "a");
  EXPECT_EQ(walked.entries[1].content, "first");
  EXPECT_EQ(walked.entries[2].name, "a");
  EXPECT_EQ(walked.entries[2].content, "second");
}

TEST(PackageWalk, DotTxtAnywhereAndCaseSensitiveMakesAListFile) {
  const std::string package = Entry("x.txt.old,X.TXT") + Entry("y") + Entry("z") + Entry("Y") +
                              Entry("*****") + Entry("*****") + Executables(true);
  const Walked walked = Walk(package, true);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete);
  EXPECT_EQ(walked.lists.help, (std::vector<std::string>{"help.txt", "x.txt.old", "X.TXT", "y"}));
  EXPECT_TRUE(walked.entries[1].groupList);
  EXPECT_FALSE(walked.entries[2].groupList);
  EXPECT_EQ(walked.entries[3].content, "Y");
}

TEST(PackageWalk, EmptyNamesAreSizeFieldsAlone) {
  // 'a,,b,c' names a and 'b,c'; 'p,' names p and an empty slot, whose size
  // field is read and ignored even when it announces data.
  const std::string package = Entry("a,,b,c") + Entry("A") + Entry("BC") + Entry("p,") +
                              Entry("P") + SizeField(0x7FFFFFFF) + Entry("*****") +
                              Executables(true);
  const Walked walked = Walk(package, true);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete) << walked.result.name;
  EXPECT_EQ(walked.lists.help, (std::vector<std::string>{"help.txt", "a", "b,c"}));
  EXPECT_EQ(walked.lists.samples, (std::vector<std::string>{"samples.txt", "p", ""}));
  ASSERT_EQ(walked.entries.size(), 8u);
  EXPECT_EQ(walked.entries[5].name, "");
  EXPECT_EQ(walked.entries[5].sizeField, 0x7FFFFFFF);
  EXPECT_EQ(walked.entries[5].content, "");
  EXPECT_EQ(walked.entries[7].content, "MZ main");
}

TEST(PackageWalk, LegacyStopsAfterTheMainExecutable) {
  const std::string legacy = Entry("*****") + Entry("*****") + Entry("*****") + Executables(true);
  const std::string trailing = "bytes that are never read";
  const Walked walked = Walk(legacy + trailing, true);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete);
  EXPECT_EQ(walked.result.endPosition, legacy.size());
  EXPECT_EQ(walked.Names().back(), "durvane.exe");

  const Walked asLater = Walk(legacy, false);
  EXPECT_EQ(asLater.result.status, PackageWalkStatus::kTruncated);
  EXPECT_EQ(asLater.result.name, "durupdate.exe");
}

// A visitor that takes pieces, as the updater does: every entry's bytes
// arrive in order between BeginContent and EndContent, large entries in more
// than one piece, and the lists grow from the decoded bytes all the same.
struct PieceCollector : PackageVisitor {
  std::vector<std::string> names;
  std::vector<std::string> contents;
  std::vector<size_t> pieceCounts;
  size_t stopAtPiece = SIZE_MAX;  // AddContent refuses the piece with this number
  size_t pieces = 0;
  bool TakesPieces() const override { return true; }
  bool BeginContent(const PackageEntry& entry) override {
    names.emplace_back(entry.name);
    contents.emplace_back();
    pieceCounts.push_back(0);
    return true;
  }
  bool AddContent(std::string_view piece) override {
    contents.back().append(piece);
    ++pieceCounts.back();
    return ++pieces != stopAtPiece;
  }
  void OnEntry(const PackageEntry&) override {}
};

TEST(PackageWalk, APieceTakingVisitorGetsEveryByteAndTheListsStillGrow) {
  const std::string big = std::string(3 * kPackagePieceBytes, 'B') + Repeated("WXYZ", 300000) + "end";
  const std::string package = Entry("a,sub.txt") + Entry(big) + Entry("c") + Entry("C") +
                              Entry("*****") + Entry("*****") + Executables(true);
  PieceCollector visitor;
  Lists lists;
  const PackageWalkResult result = WalkPackage(package, true, lists.Refs(), visitor);
  ASSERT_EQ(result.status, PackageWalkStatus::kComplete) << result.name;
  EXPECT_EQ(lists.help, (std::vector<std::string>{"help.txt", "a", "sub.txt", "c"}));
  EXPECT_EQ(visitor.names, (std::vector<std::string>{"help.txt", "a", "sub.txt", "c", "samples.txt",
                                                     "images.txt", "durvane.exe"}));
  EXPECT_EQ(visitor.contents[1], big);
  EXPECT_GE(visitor.pieceCounts[1], 4u);  // never held whole
  EXPECT_EQ(visitor.contents[2], "c");
}

TEST(PackageWalk, AVisitorThatRefusesAPieceStopsTheWalkThere) {
  const std::string package = Entry("a") + Entry(std::string(2 * kPackagePieceBytes, 'A')) +
                              Entry("*****") + Entry("*****") + Executables(true);
  PieceCollector visitor;
  visitor.stopAtPiece = 2;  // help.txt's one piece, then a's first
  Lists lists;
  const PackageWalkResult result = WalkPackage(package, true, lists.Refs(), visitor);
  EXPECT_EQ(result.status, PackageWalkStatus::kStopped);
  EXPECT_EQ(result.name, "a");
  EXPECT_EQ(result.entriesRead, 1u);
  EXPECT_EQ(visitor.names.back(), "a");
}

// A list file that decodes to 1 GiB from 9 MiB: each 9-byte unit is a
// literal word and a pair with 255 more copies, 257 words in all.
std::string GiantListEntry() {
  const std::string unit = std::string("aaaa") + "aaaa" + std::string(1, '\xFF');
  const size_t units = (size_t{1} << 30) / (257 * 4) + 1;
  std::string entry = SizeField(static_cast<int32_t>(units * unit.size()));
  entry.reserve(entry.size() + units * unit.size());
  for (size_t i = 0; i < units; ++i) entry += unit;
  return entry;
}

// Walks the package twice, with whole entries and in pieces, once the
// address space is limited to 256 MiB beyond what the process maps now, as a
// 32-bit process's is limited: 0 when both walks end with kTooLarge.
int WalkInLimitedAddressSpace(const std::string& package) {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) return 3;
  std::fclose(statm);
  const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
  const rlimit limit{room, room};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  Lists whole;
  const PackageWalkResult wholeResult = WalkPackage(package, true, whole.Refs(), nullptr);
  PieceCollector pieces;
  Lists pieceLists;
  const PackageWalkResult pieceResult = WalkPackage(package, true, pieceLists.Refs(), pieces);
  return wholeResult.status == PackageWalkStatus::kTooLarge && pieceResult.status == PackageWalkStatus::kTooLarge
             ? 0
             : 1;
}

// The walk meets the end of memory in a real allocation: the package is too
// large, and no exception escapes.
TEST(PackageWalkDeathTest, AnEntryLargerThanMemoryIsTooLarge) {
  const std::string package = GiantListEntry() + Entry("*****") + Entry("*****") + Executables(true);
  EXPECT_EXIT(std::_Exit(WalkInLimitedAddressSpace(package)), ::testing::ExitedWithCode(0), "");
}

std::string SmallLaterPackage() {
  // help: help.txt, a, sub.txt, an empty slot, c, an empty slot.
  return Entry("a,sub.txt,,") + Entry(std::string(40, '\0') + "tail") + Entry("c,") +
         SizeField(-3) + Entry("ccc") + SizeField(77) + Entry("*****") + Entry("i") +
         Entry("WXYZWXYZWXYZ") + Executables(false);
}

TEST(PackageWalk, APackageCutAtEveryByteIsTruncated) {
  const std::string package = SmallLaterPackage();
  const Walked whole = Walk(package, false);
  ASSERT_EQ(whole.result.status, PackageWalkStatus::kComplete) << whole.result.name;
  for (size_t cut = 0; cut < package.size(); ++cut) {
    const Walked walked = Walk(package.substr(0, cut), false);
    ASSERT_EQ(walked.result.status, PackageWalkStatus::kTruncated) << "cut at " << cut;
    ASSERT_LT(walked.entries.size(), whole.entries.size());
    for (size_t i = 0; i < walked.entries.size(); ++i) {
      // What was delivered before the end is exactly what the whole package holds.
      ASSERT_EQ(walked.entries[i].name, whole.entries[i].name) << "cut at " << cut;
      ASSERT_EQ(walked.entries[i].content, whole.entries[i].content) << "cut at " << cut;
    }
  }
}

TEST(PackageWalk, AListNamingMoreEntriesThanThePackageHoldsStopsEarly) {
  // A run-encoded list of 100000 names in a few bytes: the walk gives up
  // before the list outgrows what the package could possibly hold.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "a,a,";
  const std::string package = Entry(text) + std::string(40, 'x');
  Lists lists;
  const PackageWalkResult result = WalkPackage(package, false, lists.Refs(), nullptr);
  EXPECT_EQ(result.status, PackageWalkStatus::kTruncated);
  EXPECT_LE(lists.help.size(), 2 + 40 / 4);
}

class UnsafeNames : public ::testing::TestWithParam<std::string> {};

TEST_P(UnsafeNames, AreRefusedBeforeAnyOfTheirEntriesIsDelivered) {
  const std::string& name = GetParam();
  // In the help list, after a harmless name, and in a nested list of samples.
  const std::string direct =
      Entry("ok.htm," + name) + Entry("ok") + Entry("*****") + Entry("*****") + Executables(true);
  const std::string nested = Entry("*****") + Entry("in.txt") + Entry(name + ",x") + Entry("E") +
                             Entry("*****") + Executables(true);
  for (const std::string& package : {direct, nested}) {
    const Walked walked = Walk(package, true);
    EXPECT_EQ(walked.result.status, PackageWalkStatus::kUnsafeName);
    EXPECT_EQ(walked.result.name, name);
    for (const Seen& seen : walked.entries) {
      EXPECT_NE(seen.name, name);
      EXPECT_TRUE(seen.groupList) << "only list files came before the refusal: " << seen.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UnsafeNames,
                         ::testing::Values("..\\durvane.exe", "..", ".", "sub\\a.htm", "a/b",
                                           "/etc/passwd", "C:\\x", "C:x", "a:b", ".. ",
                                           "\x83\x5C\\..\\x", "\x81/x"));

TEST(PackageWalk, SeededNamesAreCheckedToo) {
  std::vector<std::string> help{"..\\help.txt"}, samples{"samples.txt"}, images{"images.txt"};
  const PackageWalkResult result =
      WalkPackage(Entry("*****"), true, GroupListRefs{help, samples, images}, nullptr);
  EXPECT_EQ(result.status, PackageWalkStatus::kUnsafeName);
  EXPECT_EQ(result.entriesRead, 0u);
}

TEST(PackageWalk, DoubleByteNamesWithA5CTrailByteAreAccepted) {
  const std::string softHtm = "\x83\x5C\x83\x74\x83\x67.htm";  // "ソフト.htm"
  const std::string package =
      Entry(softHtm) + Entry("page") + Entry("*****") + Entry("*****") + Executables(true);
  const Walked walked = Walk(package, true);
  ASSERT_EQ(walked.result.status, PackageWalkStatus::kComplete);
  EXPECT_EQ(walked.entries[1].name, softHtm);
}

}  // namespace
