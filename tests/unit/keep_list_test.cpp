// The keep list: it reads back as written, whatever bytes the names hold; a
// list cut short anywhere reads as none; and it can name no place outside
// the installation's own folders, whatever its text says.
#include "install/keep_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hex_and_decimal.h"

namespace {

KeepList Sample() {
  KeepList list;
  list.digestKind = DigestKind::Sha256;
  list.kept = {{"\\durvane.exe", false, false, 0, {}},  // held when the list was made
               {"\\help\\a b.htm", true, true, 0, std::vector<uint8_t>(32, 0x22)},
               {"\\images\\\x95\x5C.bmp", false, true, 7, std::vector<uint8_t>(32, 0x33)}};  // 表 ends in 5C
  list.added = {"\\samples\\new.dat", "\\durupd_.exe"};
  list.readOnlyCleared = {"\\durPre.exe"};
  list.foldersMade = {"\\images"};
  return list;
}

std::string Hex(const std::string& text) { return LowerHex(text.data(), text.size()); }

TEST(KeepListText, ReadsBackAsWritten) {
  const std::string text = FormatKeepList(Sample());
  const std::optional<KeepList> read = ParseKeepList(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(FormatKeepList(*read), text);
  ASSERT_EQ(read->kept.size(), 3u);
  EXPECT_FALSE(read->kept[0].read);
  EXPECT_TRUE(read->kept[1].read);
  EXPECT_EQ(read->kept[1].place, "\\help\\a b.htm");
  EXPECT_TRUE(read->kept[1].readOnly);
  EXPECT_EQ(read->kept[2].place, "\\images\\\x95\x5C.bmp");
  EXPECT_EQ(read->added, Sample().added);
  EXPECT_EQ(read->readOnlyCleared, Sample().readOnlyCleared);
  EXPECT_EQ(read->foldersMade, Sample().foldersMade);
}

TEST(KeepListText, EveryListCutShortReadsAsNone) {
  const std::string text = FormatKeepList(Sample());
  for (size_t length = 0; length < text.size(); ++length)
    EXPECT_FALSE(ParseKeepList(text.substr(0, length)).has_value()) << "cut at " << length;
}

// A place is "\" and a plain name, or a group folder and a plain name; a
// folder made is a group folder alone. Anything else is no list of ours.
TEST(KeepListText, NamesNothingOutsideTheInstallation) {
  const std::string text = FormatKeepList(Sample());
  const std::string added = "added " + Hex("\\samples\\new.dat");
  for (const std::string& place :
       {std::string("\\..\\outside.ini"), std::string("\\help\\..\\..\\x"), std::string("C:\\Windows\\x.dll"),
        std::string("\\\\server\\share\\x"), std::string("\\other\\a.htm"), std::string("\\help\\sub\\a.htm"),
        std::string("\\help\\"), std::string("\\"), std::string("\\a:stream"), std::string("\\help/../x"),
        std::string("\\a\nb"), std::string("\\\x95")}) {
    std::string changed = text;
    changed.replace(changed.find(added), added.size(), "added " + Hex(place));
    EXPECT_FALSE(ParseKeepList(changed).has_value()) << place;
  }
  for (const std::string& folder : {std::string("\\other"), std::string("\\images\\x"), std::string("\\")}) {
    std::string changed = text;
    const std::string made = "folder " + Hex("\\images");
    changed.replace(changed.find(made), made.size(), "folder " + Hex(folder));
    EXPECT_FALSE(ParseKeepList(changed).has_value()) << folder;
  }
}

TEST(KeepListText, AnythingOutOfFormReadsAsNone) {
  const std::string text = FormatKeepList(Sample());
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"quillmoor-keep-list 1", "quillmoor-keep-list 2"},
           {"digest sha256", "digest md5"},
           {" writable 7 ", " writable 07 "},
           {" writable held", " writable held 7"},
           {" writable ", " hidden "},
           {std::string(64, '2'), std::string(40, '2')},  // a digest of the other kind's length
           {"end\n", "end\nadded 5c61\n"}}) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    EXPECT_FALSE(ParseKeepList(changed).has_value()) << from << " -> " << to;
  }
}

}  // namespace
