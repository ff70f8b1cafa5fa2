// Statements for the releases a maker publishes, built from the tool's
// options (VERSION=PACKAGE per group, the status, the serial and the expiry)
// and signed with the private key. `reply` signs one release; `rollout
// publish` signs the current and the new release of a staged rollout with
// one serial, so that neither reply is ever below the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/update_statement.h"

struct ReleaseChoice {
  std::string legacy;  // VERSION=PACKAGE of legacy systems
  std::string later;   // VERSION=PACKAGE of later systems
  std::string legacyOption = "--legacy";  // how the maker named them, for messages
  std::string laterOption = "--later";
};

struct SigningChoice {
  std::filesystem::path key;  // the private key (PEM)
  std::string status;         // the status text
  std::string serial;         // empty for the clock
  bool serialAhead = false;
  std::string expires;        // days; empty for the default
};

struct SignedReleases {
  std::vector<UpdateStatement> statements;  // in the order of the releases given
  std::vector<std::string> legacyPackages;  // each release's package bytes
  std::vector<std::string> laterPackages;
  uint32_t serial = 0;
  uint32_t expires = 0;
  uint64_t days = 0;
  std::string serialNote;  // what the maker should know about the serial (empty when nothing)
};

// Reads the packages, checks every option and signs each release with one
// serial and one expiry; the serial is recorded beside the key before this
// returns. Throws PackError with the reason.
SignedReleases SignReleases(const SigningChoice& signing, const std::vector<ReleaseChoice>& releases);

// Reads a whole file; throws PackError naming what it is.
std::string ReadFileOrFail(const std::filesystem::path& path, const char* what);
