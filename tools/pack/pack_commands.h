// The commands of quillmoor-pack. Each returns the exit status or throws
// PackError with a message for the maker when the input is unusable.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackOptions {
  bool legacy = false;          // --legacy; --later otherwise
  std::filesystem::path input;  // the folder (build) or the package (list, unpack)
  std::filesystem::path output;
  bool flat = false;  // unpack: every entry into one folder, as the updater does
};

// Encodes an installation-like folder into a package.
int RunBuild(const PackOptions& options);
// Prints the package's entries in order.
int RunList(const PackOptions& options);
// Writes the package's entries into a new or empty folder.
int RunUnpack(const PackOptions& options);
