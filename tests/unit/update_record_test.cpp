// The record of an update in progress: it reads back as written, whatever
// bytes its version, folder and statement hold, and a record cut short
// anywhere, as a crash while writing it leaves it, or out of its form in any
// line, reads as none.
#include "install/update_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

UpdateRecord Sample() {
  UpdateRecord record;
  record.version = "2.10 beta\r\n";  // any bytes survive, line breaks included
  record.serial = 4294967295u;
  record.legacyOs = false;
  record.tempDir = "C:\\Documents and Settings\\\x95\x5C\\Temp";  // 表 ends in 5C
  record.digestKind = DigestKind::Sha1;
  record.packageSize = 3145730;
  record.packageDigest = std::vector<uint8_t>(20, 0xAB);
  record.keptFolder = "quillmoor-kept-0123456789abcdef";
  record.statement = "quillmoor-statement 1\nproduct sno\n...\nend\n";
  return record;
}

// The kept folder and the statement may each be missing: a record of an
// updater that kept no files, a build without a key.
TEST(UpdateRecordText, ReadsBackAsWritten) {
  for (const int missing : {0, 1, 2, 3}) {
    UpdateRecord written = Sample();
    if (missing & 1) written.statement.clear();
    if (missing & 2) written.keptFolder.clear();
    const std::optional<UpdateRecord> read = ParseUpdateRecord(FormatUpdateRecord(written));
    ASSERT_TRUE(read.has_value()) << missing;
    EXPECT_EQ(read->keptFolder, written.keptFolder);
    EXPECT_EQ(FormatUpdateRecord(*read), FormatUpdateRecord(written));
    EXPECT_EQ(read->version, written.version);
    EXPECT_EQ(read->serial, written.serial);
    EXPECT_EQ(read->tempDir, written.tempDir);
    EXPECT_EQ(read->packageSize, written.packageSize);
    EXPECT_EQ(read->packageDigest, written.packageDigest);
    EXPECT_EQ(read->statement, written.statement);
  }
}

TEST(UpdateRecordText, EveryRecordCutShortReadsAsNone) {
  const std::string text = FormatUpdateRecord(Sample());
  for (size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(ParseUpdateRecord(text.substr(0, length)).has_value()) << "cut at " << length;
  }
}

TEST(UpdateRecordText, AnythingOutOfFormReadsAsNone) {
  const std::string text = FormatUpdateRecord(Sample());
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"quillmoor-update-record 2", "quillmoor-update-record 1"},  // an older updater's record
           {"serial 4294967295", "serial 4294967296"},
           {"serial 4294967295", "serial 04294967295"},
           {"package 3145730 sha1", "package 3145730 md5"},
           {"package 3145730", "package -1"},
           {"system later", "system other"},
           {"temp ", "temp  "},
           {"version ", "help 61\nversion "},  // a line no record has
           {"serial", "serial 1\nserial"},    // one line twice
           {"kept 71", "kept \nkept 71"},     // an empty kept folder
           {"statement", "kept 61\nstatement"},  // the kept folder named twice
           {"end\n", "end\nmore\n"}}) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    EXPECT_FALSE(ParseUpdateRecord(changed).has_value()) << from << " -> " << to;
  }
  // A digest of the other kind's length.
  std::string otherLength = text;
  std::string sha1Hex;
  for (int i = 0; i < 20; ++i) sha1Hex += "ab";
  otherLength.replace(otherLength.find(sha1Hex), sha1Hex.size(), std::string(64, 'a'));
  EXPECT_FALSE(ParseUpdateRecord(otherLength).has_value());
  // Lines out of their order.
  std::string swapped = text;
  const size_t serial = swapped.find("serial");
  const size_t system = swapped.find("system");
  const std::string serialLine = swapped.substr(serial, system - serial);
  swapped.erase(serial, serialLine.size());
  swapped.insert(swapped.find("temp"), serialLine);
  EXPECT_FALSE(ParseUpdateRecord(swapped).has_value());
}

}  // namespace
