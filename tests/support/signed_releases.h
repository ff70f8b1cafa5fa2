// Releases signed as a maker signs them (the tool's own signing code), with
// the tests' key pair of tests/keys, which the test builds carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/update_statement.h"

namespace qmtest {

// A file of tests/keys.
std::string TestKeyPath(const std::string& fileName);

struct TestRelease {
  std::string status = "0";
  std::string legacyVersion = "1.10";
  std::string laterVersion = "2.10";
  std::string legacyPackage;
  std::string laterPackage;
  uint32_t serial = 1000;
  uint32_t expires = 0;  // 0: thirty days from now
  std::string privateKey = TestKeyPath("private.pem");
  // Changes the statement before it is signed (what a maker's mistake, or a
  // statement of another product, would carry).
  std::function<void(UpdateStatement&)> tweak;

  // The statement for these packages, signed.
  UpdateStatement Statement() const;
  // The version reply's body: the marked pieces, then the signed statement.
  std::string Body() const;
};

// Now on the calendar clock the updater reads, in seconds.
uint32_t NowSeconds();

}  // namespace qmtest
