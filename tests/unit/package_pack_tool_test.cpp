// quillmoor-pack, run as a process: build, list and unpack round-trip on
// generated installation folders, and bad input ends with a message and a
// non-zero exit status without writing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "package/package_walker.h"
#include "unit/pack_tool_runner.h"
#include "unit/package_test_support.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using package_test::Entry;
using package_test::Repeated;

using Tree = std::map<std::string, std::string>;  // relative path -> content

void WriteTree(const fs::path& root, const Tree& tree) {
  for (const std::string folder : {"help", "samples", "images"})
    fs::create_directories(root / folder);
  for (const auto& [relative, content] : tree) {
    fs::create_directories((root / relative).parent_path());
    qmtest::WriteHostFile((root / relative).string(), content);
  }
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) {
      tree[fs::relative(item.path(), root).string()] =
          qmtest::ReadHostFile(item.path().string());
    }
  }
  return tree;
}

// File contents of every kind the encoding cares about: literal data, runs
// of 2, 257 and 258 words and other lengths, zero words, trailing bytes.
std::string RandomContent(std::mt19937& random) {
  std::string content;
  const size_t pieces = random() % 5;
  for (size_t i = 0; i < pieces; ++i) {
    switch (random() % 4) {
      case 0:
        for (size_t n = random() % 300; n > 0; --n) content.push_back(static_cast<char>(random()));
        break;
      case 1: {
        const size_t lengths[] = {2, 3, 256, 257, 258, 259, 515};
        content += Repeated("WXYZ", lengths[random() % 7]);
        break;
      }
      case 2:
        content += std::string(4 * (random() % 600), '\0');
        break;
      default:
        content +=
            Repeated(std::string(1, static_cast<char>('a' + random() % 26)) + "bcd", random() % 5);
    }
  }
  return content;
}

Tree RandomTree(std::mt19937& random, bool withCompanions) {
  Tree tree;
  const char* groups[] = {"help", "samples", "images"};
  for (const char* group : groups) {
    const size_t files = random() % 5;  // 0: the group list file names nothing
    for (size_t i = 0; i < files; ++i) {
      tree[std::string(group) + "/f" + std::to_string(random() % 1000) + ".htm"] =
          RandomContent(random);
    }
  }
  tree["help/ソフト.htm"] = RandomContent(random);
  tree["durvane.exe"] = "MZ" + RandomContent(random);
  if (withCompanions) {
    for (const char* name : {"durupdate.exe", "durupd_.exe", "irefr.exe", "durPre.exe"}) {
      tree[name] = "MZ" + RandomContent(random);
    }
  }
  return tree;
}

TEST_F(PackTool, BuildListUnpackRoundTripsGeneratedTrees) {
  std::mt19937 random(4242);
  for (int round = 0; round < 6; ++round) {
    const bool legacy = round % 2 == 1;
    const std::string system = legacy ? "--legacy" : "--later";
    const std::string dir = "round" + std::to_string(round);
    const Tree tree = RandomTree(random, !legacy);
    WriteTree(Path(dir + "/tree"), tree);

    const ToolRun build =
        Pack("build " + system + " " + Path(dir + "/tree") + " -o " + Path(dir + "/pkg"));
    ASSERT_EQ(build.status, 0) << build.err;

    const ToolRun list = Pack("list " + Path(dir + "/pkg") + " " + system);
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("help.txt"), std::string::npos);
    EXPECT_NE(list.out.find("ソフト.htm"), std::string::npos) << list.out;
    EXPECT_LT(list.out.find("images.txt"), list.out.find("durvane.exe"));
    EXPECT_EQ(list.out.find("durupdate.exe") == std::string::npos, legacy) << list.out;

    const ToolRun unpack =
        Pack("unpack " + Path(dir + "/pkg") + " " + system + " -o " + Path(dir + "/out"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(ReadTree(Path(dir + "/out")), tree) << "round " << round;
  }
}

TEST_F(PackTool, WritesSortedCp932GroupListsInTheDecodersOrder) {
  WriteTree(
      Path("tree"),
      {{"help/b.htm", "B"}, {"help/ソフト.htm", "S"}, {"help/a.htm", "A"}, {"durvane.exe", "MZ"}});
  ASSERT_EQ(Pack("build --legacy " + Path("tree") + " -o " + Path("pkg")).status, 0);
  const std::string package = qmtest::ReadHostFile(Path("pkg"));
  // The updater's own reading of the package: the same walk it decodes with.
  std::vector<std::string> help{"help.txt"}, samples{"samples.txt"}, images{"images.txt"};
  std::vector<std::pair<std::string, std::string>> entries;
  const PackageWalkResult result =
      WalkPackage(package, true, GroupListRefs{help, samples, images}, [&](const PackageEntry& e) {
        entries.emplace_back(std::string(e.name), std::string(e.content));
      });
  ASSERT_EQ(result.status, PackageWalkStatus::kComplete);
  EXPECT_EQ(result.endPosition, package.size());
  const std::string softHtm = "\x83\x5C\x83\x74\x83\x67.htm";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"help.txt", "a.htm,b.htm," + softHtm},
      {"a.htm", "A"},
      {"b.htm", "B"},
      {softHtm, "S"},
      {"samples.txt", "*****"},
      {"images.txt", "*****"},
      {"durvane.exe", "MZ"}};
  EXPECT_EQ(entries, expected);
}

TEST_F(PackTool, ExplainsHowToBuildAPackage) {
  const ToolRun help = Pack("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"build", "list", "unpack", "--legacy", "--later", "help/", "samples/",
                           "images/", "durvane.exe", "durPre.exe", "*****"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

struct BadTree {
  const char* what;
  Tree tree;
  const char* system;
  const char* message;  // part of the error message
};

void PrintTo(const BadTree& c, std::ostream* out) { *out << c.what; }

class PackToolBadTrees : public PackTool, public ::testing::WithParamInterface<BadTree> {};

TEST_P(PackToolBadTrees, AreRefusedWithAMessageAndNoPackage) {
  const BadTree& c = GetParam();
  WriteTree(Path("tree"), c.tree);
  const ToolRun build =
      Pack(std::string("build ") + c.system + " " + Path("tree") + " -o " + Path("pkg"));
  EXPECT_EQ(build.status, 1) << c.what;
  EXPECT_NE(build.err.find(c.message), std::string::npos) << c.what << ": " << build.err;
  EXPECT_FALSE(fs::exists(Path("pkg"))) << c.what;
}

const Tree kLaterExecutables = {{"durvane.exe", "MZ"},
                                {"durupdate.exe", "MZ"},
                                {"durupd_.exe", "MZ"},
                                {"irefr.exe", "MZ"},
                                {"durPre.exe", "MZ"}};

Tree With(Tree tree, const Tree& more) {
  tree.insert(more.begin(), more.end());
  return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackToolBadTrees,
    ::testing::Values(
        BadTree{"no main executable", {{"help/a.htm", "A"}}, "--legacy", "durvane.exe"},
        BadTree{"a companion missing on later systems",
                {{"durvane.exe", "MZ"}, {"durupdate.exe", "MZ"}},
                "--later",
                "durupd_.exe"},
        BadTree{"a sub-folder in a group", With(kLaterExecutables, {{"help/sub/a.htm", "A"}}),
                "--later", "sub-folders"},
        BadTree{"a group file that reads as a list file",
                With(kLaterExecutables, {{"samples/read.txt", "x"}}), "--later", ".txt"},
        BadTree{"a comma in a name", With(kLaterExecutables, {{"images/a,b.gif", "x"}}), "--later",
                "comma"},
        BadTree{"a device name", With(kLaterExecutables, {{"help/con.htm", "x"}}), "--later",
                "device"},
        BadTree{"names differing in case only",
                With(kLaterExecutables, {{"help/A.htm", "x"}, {"help/a.htm", "y"}}), "--later",
                "letter case"},
        // Windows folds case beyond ASCII, and every group lands in one TEMP folder.
        BadTree{"full-width letters differing in case",
                With(kLaterExecutables, {{"help/Ａ.htm", "x"}, {"help/ａ.htm", "y"}}), "--later",
                "letter case"},
        BadTree{"Greek letters differing in case",
                With(kLaterExecutables, {{"samples/Σ.dvs", "x"}, {"samples/σ.dvs", "y"}}), "--later",
                "letter case"},
        BadTree{"Roman numerals differing in case",
                With(kLaterExecutables, {{"images/Ⅳ.gif", "x"}, {"images/ⅳ.gif", "y"}}), "--later",
                "letter case"},
        BadTree{"the same name in two groups",
                With(kLaterExecutables, {{"help/logo.gif", "x"}, {"images/logo.gif", "y"}}), "--later",
                "one TEMP folder"},
        BadTree{"names in two groups differing in case",
                {{"durvane.exe", "MZ"}, {"help/Logo.gif", "x"}, {"samples/logo.GIF", "y"}}, "--legacy",
                "one TEMP folder"},
        BadTree{"a group file named like the main executable",
                {{"durvane.exe", "MZ"}, {"help/DURVANE.EXE", "x"}}, "--legacy", "durvane.exe"},
        BadTree{"a group file named like a companion executable",
                With(kLaterExecutables, {{"images/IRefr.exe", "x"}}), "--later", "irefr.exe"},
        BadTree{"a group file named like a group list file",
                With(kLaterExecutables, {{"samples/HELP.TXT", "x"}}), "--later", "help.txt"},
        BadTree{"a device name with a zero", With(kLaterExecutables, {{"images/COM0.gif", "x"}}),
                "--later", "device"},
        BadTree{"a name too long for the installed path",
                With(kLaterExecutables, {{"samples/" + std::string(160, 's') + ".dvs", "x"}}), "--later",
                "too long"},
        BadTree{"no code page 932 form",
                With(kLaterExecutables, {{"help/\xF0\x9F\x98\x80.htm", "x"}}), "--later",
                "code page 932"}));

// The companion executables that follow the main one in a --later package.
std::string Executables() {
  std::string bytes;
  for (const char* content : {"MZ u", "MZ _", "MZ r", "MZ p"}) bytes += Entry(content);
  return bytes;
}

// list and unpack refuse the same packages, each with a message, and unpack
// writes nothing then.
TEST_F(PackTool, RefusesDamagedPackagesWithoutWritingAnything) {
  const std::string good =
      Entry("a.htm") + Entry("A") + Entry("*****") + Entry("*****") + Entry("MZ");
  const std::string unsafe =
      Entry("..\\evil.exe") + Entry("E") + Entry("*****") + Entry("*****") + Entry("MZ");
  struct Case {
    std::string package;
    std::string message;
  };
  // Packages that no build of the tool makes, as a hand-made or hostile one
  // may be: both land in TEMP as one file.
  const std::string twoGroups =
      Entry("logo.gif") + Entry("H") + Entry("*****") + Entry("logo.gif") + Entry("I") + Entry("MZ");
  const std::string fullWidthCase = Entry("\x82\x60.htm,\x82\x81.htm") + Entry("A") + Entry("a") +
                                    Entry("*****") + Entry("*****") + Entry("MZ");
  const std::string mainExeInHelp =
      Entry("Durvane.exe") + Entry("H") + Entry("*****") + Entry("*****") + Entry("MZ");
  const std::string device = Entry("LPT0.htm") + Entry("H") + Entry("*****") + Entry("*****") + Entry("MZ");
  const std::vector<Case> cases = {{good.substr(0, good.size() - 1), "cut short"},
                                   {good.substr(0, 3), "cut short"},
                                   {unsafe, "not a plain file name"},
                                   {good, "reads completely as a package for --legacy"},
                                   {twoGroups + Executables(), "one file in the updater's TEMP folder"},
                                   {fullWidthCase + Executables(), "one file in the updater's TEMP folder"},
                                   {mainExeInHelp + Executables(), "one file in the updater's TEMP folder"},
                                   {device + Executables(), "device name"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string pkg = Path("pkg" + std::to_string(i));
    const std::string out = Path("out" + std::to_string(i));
    qmtest::WriteHostFile(pkg, cases[i].package);
    const ToolRun unpack = Pack("unpack " + pkg + " --later -o " + out);
    EXPECT_EQ(unpack.status, 1) << i;
    EXPECT_NE(unpack.err.find(cases[i].message), std::string::npos) << i << ": " << unpack.err;
    EXPECT_FALSE(fs::exists(out)) << i;
    const ToolRun list = Pack("list " + pkg + " --later");
    EXPECT_EQ(list.status, 1) << i;
    EXPECT_NE(list.err.find(cases[i].message), std::string::npos) << i << ": " << list.err;
  }
  EXPECT_FALSE(fs::exists(Path("evil.exe")));
}

TEST_F(PackTool, RefusesWrongUsage) {
  qmtest::WriteHostFile(Path("pkg"), Entry("*****"));
  for (const std::string& arguments : std::vector<std::string>{
           "", "pack x", "list " + Path("pkg"), "build --later " + Path("pkg"),
           "unpack " + Path("pkg") + " --later", "list " + Path("pkg") + " --legacy --later",
           "list " + Path("pkg") + " --legacy --flat", "list --bogus " + Path("pkg")}) {
    const ToolRun run = Pack(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << arguments;
  }
  const ToolRun missing = Pack("list " + Path("absent") + " --legacy");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot be read"), std::string::npos);
}

TEST_F(PackTool, UnpackRefusesAFolderThatIsNotEmpty) {
  WriteTree(Path("tree"), {{"durvane.exe", "MZ"}});
  ASSERT_EQ(Pack("build --legacy " + Path("tree") + " -o " + Path("pkg")).status, 0);
  const ToolRun unpack = Pack("unpack " + Path("pkg") + " --legacy -o " + Path("tree"));
  EXPECT_EQ(unpack.status, 1);
  EXPECT_NE(unpack.err.find("not empty"), std::string::npos);
  EXPECT_EQ(qmtest::ReadHostFile(Path("tree/durvane.exe")), "MZ");
}

TEST_F(PackTool, FlatUnpackWritesEveryEntryAsTheUpdaterDoes) {
  WriteTree(Path("tree"), With(kLaterExecutables, {{"help/a.htm", "A"}, {"images/p.gif", "P"}}));
  ASSERT_EQ(Pack("build --later " + Path("tree") + " -o " + Path("pkg")).status, 0);
  ASSERT_EQ(Pack("unpack " + Path("pkg") + " --later --flat -o " + Path("flat")).status, 0);
  const Tree expected = With(kLaterExecutables, {{"help.txt", "a.htm"},
                                                 {"a.htm", "A"},
                                                 {"samples.txt", "*****"},
                                                 {"images.txt", "p.gif"},
                                                 {"p.gif", "P"}});
  EXPECT_EQ(ReadTree(Path("flat")), expected);
}

}  // namespace
