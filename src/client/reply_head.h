// What the exchanges read from the head of an HTTP reply: where the head
// ends, the status class and the announced length of the body.
#pragma once

#include <cstdint>

#include "platform/bytes.h"

// 1-based position of the first "\r\n\r\n" in text; 0 when the head has not ended.
int HeadEnd(const AnsiString& text);

// True for a status line "HTTP/x.y 2nn ...": error pages and redirects are not.
bool IsSuccessStatus(const AnsiString& text);
// The status line is a proxy's request for sign-in (407).
bool IsProxySignInRequest(const AnsiString& text);

// The Content-Length value of a head text, or -1 when there is none usable:
// missing, not a number (leading blanks allowed, nothing after the digits
// but the line's CR), zero or negative.
int32_t AnnouncedLength(const AnsiString& head);

// The status code of a status line "HTTP/x.y nnn ...", or -1.
int StatusCode(const AnsiString& text);

// The value of the head's first header of this name (matched without
// regard to case), without the blanks around it; empty when there is none.
AnsiString HeaderValue(const AnsiString& head, const char* name);

// A Content-Range of a 206 reply: "bytes first-last/total".
struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t total = 0;
};
// False for any other form, a "*" total, or last before first or past total.
bool ParseContentRange(const AnsiString& value, ContentRange* range);

// True when bytes[0, size) hold a head that has ended and the whole body it
// announces. Zero bytes in the body are counted like any other.
bool WholeBodyArrived(const char* bytes, int size);

// The package reply's first block must hold the head and at least this many
// bytes of the reply; a shorter one is no package reply.
inline constexpr int kPackageFirstBlockMinimum = 1000;

// True when bytes[0, size) hold the package reply's first block: the whole
// head and kPackageFirstBlockMinimum bytes, or all of a shorter announced body.
bool PackageFirstBlockComplete(const char* bytes, int size);
