// Where a download's body goes: into a file of the updater's own in TEMP,
// never into memory, so that what a download holds does not grow with the
// package. Once whole, the file is read back through a view of it, held so
// that no one changes it: the bytes judged are the bytes installed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/held_package.h"
#include "platform/bytes.h"

// What an earlier attempt kept of the package, offered to the next one.
struct PackageStart {
  uint64_t offset = 0;   // the package's first bytes kept
  AnsiString validator;  // the server's ETag or Last-Modified for them
};

class PackageSink {
 public:
  virtual ~PackageSink() = default;
  // What an earlier attempt kept, already written; nothing by default.
  virtual PackageStart Start() const { return PackageStart(); }
  // Appends to what is kept; false when not all of it could be (a full
  // disk): the download ends there.
  virtual bool Write(const char* data, size_t size) = 0;
  // The bytes written so far.
  virtual uint64_t Size() const = 0;
  // All that was written, as the disk holds it now, held and mapped until
  // the sink starts over or hands it on; nullptr when it cannot be read
  // back whole.
  virtual const HeldPackage* Hold() = 0;
  // The reply is the package from its first byte: what was kept goes.
  virtual void StartOver() = 0;
  // The server's validator for the body that is arriving; empty when it
  // gave none, and then nothing of it can be resumed.
  virtual void Validator(const AnsiString&) {}
};
