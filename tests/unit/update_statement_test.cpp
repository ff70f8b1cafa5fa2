// The statement's text form: what the maker's tool writes reads back as the
// same statement, every prefix of it is incomplete (never wrong), and any line
// out of form makes the whole statement unreadable, whatever follows.
#include "client/update_statement.h"
#include "client/version_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

UpdateStatement Sample() {
  UpdateStatement s;
  s.product = "sno";
  s.status = "-1";
  s.legacy = PackageClaim{"1.10", "download/c007/DW1006.DL", 3145730, {}, {}};
  s.later = PackageClaim{"2.10", "download/c007/DW1007B.DL", 1, {}, {}};
  for (size_t i = 0; i < 32; ++i) s.legacy.sha256[i] = static_cast<uint8_t>(i * 7), s.later.sha256[i] = static_cast<uint8_t>(255 - i);
  for (size_t i = 0; i < 20; ++i) s.legacy.sha1[i] = static_cast<uint8_t>(i), s.later.sha1[i] = static_cast<uint8_t>(i * 13);
  s.serial = 4294967295u;
  s.expires = 1768142000;
  s.sha256Signature.assign(384, 0xA5);
  s.sha1Signature.assign(384, 0x00);
  return s;
}

TEST(UpdateStatementText, ReadsBackAsWrittenAndSignsItsFirstLinesOnly) {
  const UpdateStatement written = Sample();
  const std::string text = FormatStatement(written) + "trailing bytes are not the statement's";

  UpdateStatement read;
  std::string_view signedPart;
  ASSERT_EQ(ReadStatement(text, &read, &signedPart), StatementRead::Complete);
  EXPECT_EQ(FormatStatement(read), FormatStatement(written));
  EXPECT_EQ(signedPart, SignedStatementPart(written));
  EXPECT_EQ(text.rfind(signedPart, 0), 0u) << "the signed bytes begin the statement";
  EXPECT_TRUE(signedPart.ends_with("\nexpires 1768142000\n"));
  EXPECT_EQ(read.ClaimFor(true).path, "download/c007/DW1006.DL");
  EXPECT_EQ(read.ClaimFor(false).size, 1u);
}

TEST(UpdateStatementText, EveryPrefixBeforeTheEndLineIsIncomplete) {
  const std::string text = FormatStatement(Sample());
  UpdateStatement read;
  std::string_view signedPart;
  for (size_t length = 0; length + 1 < text.size(); ++length) {
    ASSERT_EQ(ReadStatement(std::string_view(text).substr(0, length), &read, &signedPart),
              StatementRead::Incomplete)
        << "prefix of " << length << " bytes";
  }
}

// A body kept in a shell variable, or trimmed by the tool that serves it,
// ends at "end" without its LF: the same statement, the same signed bytes.
TEST(UpdateStatementText, EndsAtTheEndLineWithoutItsLineFeed) {
  const UpdateStatement written = Sample();
  const std::string whole = FormatStatement(written);
  const std::string text = whole.substr(0, whole.size() - 1);
  ASSERT_TRUE(text.ends_with("\nend"));

  UpdateStatement read;
  std::string_view signedPart;
  ASSERT_EQ(ReadStatement(text, &read, &signedPart), StatementRead::Complete);
  EXPECT_EQ(FormatStatement(read), whole);
  EXPECT_EQ(signedPart, SignedStatementPart(written));
  // Only "end" itself ends the text that way; any other last line waits for its LF.
  for (const char* last : {"en", "end ", "endx", "end\r"}) {
    EXPECT_EQ(ReadStatement(text.substr(0, text.size() - 3) + last, &read, &signedPart), StatementRead::Incomplete)
        << last;
  }
}

// While a reply is gathered, a statement that ends at "end" without its LF
// is whole only where the body is known to end there (its announced length,
// or the server's close, which ends the gathering anyway): a pause between
// two reads must not decide it, since the next byte may be the LF or make it
// no statement at all. Once whole, a reply stays whole whatever follows.
TEST(UpdateStatementText, AReplyEndingAtTheEndLineIsWholeOnlyWhenNoByteCanFollow) {
  const std::string statement = FormatStatement(Sample());
  const std::string lacking = statement.substr(0, statement.size() - 1);
  const std::string body = "ret=0####1.10%%%%2.10!!!!\n" + lacking;
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  const auto whole = [](const std::string& reply) {
    return VersionReplyComplete(reply.data(), static_cast<int>(reply.size()), true);
  };

  EXPECT_FALSE(whole(head + body)) << "a pause after \"end\" is not the end of the body";
  EXPECT_TRUE(whole(head + body + "\n"));
  EXPECT_TRUE(whole(head + body + "junk\n")) << "a last line that is no \"end\" can never become a statement";
  EXPECT_TRUE(whole("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));

  // Byte by byte, as a proxy may cut it: once whole, whole to the last byte.
  for (const std::string& then : {std::string("\n"), std::string("junk"), std::string("junk\nmore")}) {
    const std::string reply = head + body + then;
    bool wholeBefore = false;
    for (size_t size = 1; size <= reply.size(); ++size) {
      const bool now = whole(reply.substr(0, size));
      EXPECT_FALSE(wholeBefore && !now) << "whole at " << size - 1 << " bytes, not at " << size << " (then \""
                                        << then << "\")";
      wholeBefore = now;
    }
  }
}

struct Flaw {
  const char* label;
  std::string from;  // the first occurrence is replaced
  std::string to;
};

void PrintTo(const Flaw& f, std::ostream* os) { *os << f.label; }

class MalformedStatements : public ::testing::TestWithParam<Flaw> {};

TEST_P(MalformedStatements, CanNeverBecomeAStatement) {
  std::string text = FormatStatement(Sample());
  const size_t at = text.find(GetParam().from);
  ASSERT_NE(at, std::string::npos) << GetParam().from;
  text.replace(at, GetParam().from.size(), GetParam().to);
  UpdateStatement read;
  std::string_view signedPart;
  EXPECT_EQ(ReadStatement(text, &read, &signedPart), StatementRead::Malformed);
  EXPECT_EQ(ReadStatement(text + "end\n" + text, &read, &signedPart), StatementRead::Malformed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedStatements,
    ::testing::Values(
        Flaw{"OtherFormatVersion", "quillmoor-statement 1", "quillmoor-statement 2"},
        Flaw{"CarriageReturnLineEnds", "product sno\n", "product sno\r\n"},
        Flaw{"TwoBlanks", "status -1", "status  -1"},
        Flaw{"FieldsMissing", "legacy 1.10 download/c007/DW1006.DL 3145730 ", "legacy 1.10 3145730 "},
        Flaw{"LinesOutOfOrder", "product sno\nstatus -1\n", "status -1\nproduct sno\n"},
        Flaw{"QuoteInAVersion", "later 2.10", "later 2\"10"},
        Flaw{"MarkerInAVersion", "later 2.10", "later !!!!"},
        Flaw{"ControlByteInAVersion", "later 2.10", "later 2.\x01"},
        Flaw{"SizeZero", " 1 ", " 0 "},
        Flaw{"SizeWithALeadingZero", " 3145730 ", " 03145730 "},
        Flaw{"SizeBeyond31Bits", " 3145730 ", " 2147483648 "},
        Flaw{"UpperCaseHex", " 00070e", " 00070E"},
        Flaw{"ShortDigest", " 000102030405060708090a0b0c0d0e0f10111213\n", " 000102030405060708090a0b0c0d0e0f101112\n"},
        Flaw{"SerialBeyond32Bits", "serial 4294967295", "serial 4294967296"},
        Flaw{"SignatureOfOddLength", "signature-sha1 00", "signature-sha1 0"},
        Flaw{"NoEndLine", "\nend\n", "\nfin\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UpdateStatementText, FieldsTravelInsideAnNginxStringAndBesideTheMarkers) {
  EXPECT_TRUE(IsStatementField("1.10"));
  EXPECT_TRUE(IsStatementField("download/c007/DW1006.DL"));
  EXPECT_TRUE(IsStatementField(std::string(64, 'v')));
  for (const std::string& bad : std::vector<std::string>{"", " ", "1 10", "a\"b", "a\\b", "$v", "ret=", "1####", "%%%%",
                                                         "!!!!", "\x7f", "\x82\xa0", std::string(65, 'v')}) {
    EXPECT_FALSE(IsStatementField(bad)) << bad;
  }
}

}  // namespace
