// The record of an update in progress, and the package it installs, both kept
// beside the installation: written to the disk before the installation folder
// is first touched and removed once the registry holds the new version. While
// the record exists, the installation may be half old, half new, and the next
// start of the updater finishes it, from the kept package decoded again.
//
// A record proves nothing by itself: anyone who may create files beside the
// installation can write one. What makes it worth acting on is checked at
// the next start (interrupted_update.h): the maker's statement it carries,
// verified again, and the kept package, which must be exactly the one that
// statement signed. Nothing else is taken from it: the names of the files and
// their contents come from decoding the kept package, under the decoder's
// rules, so no name or digest in the record can steer a file step.
//
// Text, one item a line, LF; versions, folders and the statement are written
// in hex, so that no byte of theirs can break a line; a last line "end" tells
// a whole record from one cut short by a crash while it was written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/held_package.h"
#include "platform/bytes.h"
#include "platform/crypto.h"

struct UpdateRecord {
  AnsiString version;   // the latest version, recorded at the end
  uint32_t serial = 0;  // the statement's serial; 0 on a build without a key
  bool legacyOs = false;  // whose package it is: the legacy or the later group's
  AnsiString tempDir;   // the TEMP folder of the run that wrote it
  DigestKind digestKind = DigestKind::Sha256;
  uint64_t packageSize = 0;  // of the kept package
  std::vector<uint8_t> packageDigest;
  // The folder the update keeps the replaced files in (kept_files.h), beside
  // the installation; empty in a record of an updater that kept none.
  AnsiString keptFolder;
  // The maker's statement as the version check accepted it, from its first
  // line through "end"; empty on a build without a key.
  AnsiString statement;
};

// The record's file and the kept package's, beside the installation.
AnsiString UpdateRecordPath(const AnsiString& installDir);
AnsiString KeptPackagePath(const AnsiString& installDir);

// The most a whole record can take: a statement signed with a key of 8192
// bits and a TEMP folder of the longest path, both in hex, with room to
// spare. A longer file at the record's name is no record.
inline constexpr uint64_t kRecordMaxBytes = 64 * 1024;
// The prefix of the files the record and the kept package are written to
// before they take their names.
inline constexpr char kWritingPrefix[] = "quillmoor-writing";

AnsiString FormatUpdateRecord(const UpdateRecord& record);
// Nothing when the text is not a whole record of this form.
std::optional<UpdateRecord> ParseUpdateRecord(const std::string& text);

// Keeps the package, then writes the record, each written new, seen to reach
// the disk and only then given its name: a record on the disk always has
// its package beside it. The names must be free (ProblemWithFixedNames).
// False when either cannot be written, after what was written has been
// removed.
bool WriteUpdateRecord(const AnsiString& installDir, const UpdateRecord& record, std::string_view package);
// The record of an interrupted update; nothing when there is none, or what
// has its name is not a plain file of at most kRecordMaxBytes (a link, a
// file with other names, a folder) holding a whole record.
std::optional<UpdateRecord> ReadUpdateRecord(const AnsiString& installDir);
// Whether anything has the kept package's name.
bool KeptPackageExists(const AnsiString& installDir);
// The kept package, held and mapped, when it is a plain file exactly the one
// the record names: of its size and, over the view the decoder will read,
// its digest. Nothing when it is gone, unreadable, a link, any other file,
// or no view of it can be made.
std::unique_ptr<HeldPackage> MapKeptPackage(const AnsiString& installDir, const UpdateRecord& record);
// Removes the record, then the kept package: a stop in between leaves a
// package without a record, which the next start removes.
void RemoveUpdateRecord(const AnsiString& installDir);

// The digest of kind over bytes; false when the platform cannot make it.
bool DigestOf(DigestKind kind, std::string_view bytes, std::vector<uint8_t>* digest);
