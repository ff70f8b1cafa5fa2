// Replies of an update server, byte for byte, for the fault server's scripts.
#pragma once

#include <cstdint>
#include <string>

#include "support/packages.h"

namespace qmtest {

// A version check reply: a plain status line and headers, then the body
// "ret=<status>####<legacy>%%%%<later>!!!!".
inline std::string VersionBody(const std::string& status, const std::string& legacy, const std::string& later) {
  return "ret=" + status + "####" + legacy + "%%%%" + later + "!!!!";
}
inline std::string PlainReply(const std::string& body, const std::string& statusLine = "HTTP/1.1 200 OK") {
  return statusLine + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A reply head: the status line, the extra header lines given (each ending in
// CR LF), and a padding header so that the head is exactly headSize bytes
// including its empty line. The updater needs 1000 bytes in its first block,
// so small test bodies travel behind a padded head.
inline std::string PaddedHead(const std::string& statusLine, const std::string& headerLines, size_t headSize) {
  std::string head = statusLine + "\r\n" + headerLines;
  const std::string padName = "X-Padding: ";
  size_t fixed = head.size() + padName.size() + 2 + 2;
  std::string pad = headSize > fixed ? std::string(headSize - fixed, 'p') : std::string("p");
  return head + padName + pad + "\r\n\r\n";
}

// The usual head of a package reply: 206 with the announced length.
inline std::string PackageHead(int64_t announced, size_t headSize = 1200) {
  return PaddedHead("HTTP/1.1 206 Partial Content",
                    "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(announced) + "\r\n",
                    headSize);
}

}  // namespace qmtest
