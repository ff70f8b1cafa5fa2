// The fields of a reply head the resumed download reads: the status code,
// a header's value by its name, and a 206's Content-Range. Whatever a server
// or a proxy puts there, a value that is not exactly of its form is none.
#include "client/reply_head.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const AnsiString kHead =
    "HTTP/1.1 206 Partial Content\r\nServer: nginx\r\ncontent-range:  bytes 100-199/200 \r\n"
    "ETag: \"5f1a-2c8\"\r\nETag: \"second\"\r\nX-Empty:\r\n";

TEST(ReplyHeadFields, HeaderValuesByNameWithoutRegardToCase) {
  EXPECT_EQ(HeaderValue(kHead, "Content-Range"), "bytes 100-199/200");
  EXPECT_EQ(HeaderValue(kHead, "etag"), "\"5f1a-2c8\"");  // the first of two
  EXPECT_EQ(HeaderValue(kHead, "X-Empty"), "");
  EXPECT_EQ(HeaderValue(kHead, "Last-Modified"), "");
  EXPECT_EQ(HeaderValue(kHead, "Content"), "");  // a prefix of a name is no name
  EXPECT_EQ(HeaderValue(kHead, "HTTP/1.1 206 Partial Content"), "");  // the status line is no header
}

TEST(ReplyHeadFields, StatusCodes) {
  EXPECT_EQ(StatusCode("HTTP/1.0 200 OK\r\n"), 200);
  EXPECT_EQ(StatusCode("HTTP/1.1 206\r\n"), 206);
  EXPECT_EQ(StatusCode("HTTP/1.1 407 Proxy Authentication Required"), 407);
  for (const char* line : {"HTTP/1.1 20 OK", "HTTP/1.1 2000 OK", "HTTP/1.1 2x6 OK", "ICY 200 OK", "", "HTTP/1.1"})
    EXPECT_EQ(StatusCode(line), -1) << line;
}

TEST(ReplyHeadFields, ContentRangesOfTheirFormAlone) {
  ContentRange range;
  ASSERT_TRUE(ParseContentRange("bytes 100-199/200", &range));
  EXPECT_EQ(range.first, 100u);
  EXPECT_EQ(range.last, 199u);
  EXPECT_EQ(range.total, 200u);
  ASSERT_TRUE(ParseContentRange("bytes 0-0/1", &range));
  for (const char* value : {"bytes 100-199/*", "bytes */200", "bytes 200-100/300", "bytes 100-200/200",
                            "bytes -5-199/200", "bytes 100-199/200 ", "items 100-199/200", "bytes=100-199/200",
                            "bytes 100-/200", "bytes 99999999999999999999-1/2", ""})
    EXPECT_FALSE(ParseContentRange(value, &range)) << value;
}

}  // namespace
