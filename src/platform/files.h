// File routines of the platform. Paths are Windows paths in code page 932;
// the POSIX backend maps them to the host. Every routine reports failure by its
// result and never raises. One table, replaceable by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// A file the program holds open while it writes and reads it back. It is
// opened without sharing: as long as it is held, no other program can read,
// change, rename or delete it.
struct HeldFile;

struct FileOps {
  bool (*deleteFile)(const std::string& path);
  // True for an existing file that is not a folder.
  bool (*fileExists)(const std::string& path);
  bool (*setAttributes)(const std::string& path, uint32_t attributes);
  std::string (*getCurrentDir)();
  bool (*setCurrentDir)(const std::string& path);
  // Creates or truncates a file and writes all of data; false when it cannot.
  bool (*writeWholeFile)(const std::string& path, std::string_view data);
  // Reads the whole file; false when it cannot be opened or read.
  bool (*readWholeFile)(const std::string& path, std::string* data);
  // Like writeWholeFile, and the data has reached the disk when it returns
  // true: a power cut after it cannot take the file back.
  bool (*writeDurably)(const std::string& path, std::string_view data);
  // Up to size bytes from offset (fewer at the end); false when the file
  // cannot be opened or read.
  bool (*readPart)(const std::string& path, uint64_t offset, size_t size, std::string* data);
  // The length of an existing file that is not a folder.
  bool (*fileSize)(const std::string& path, uint64_t* bytes);
  bool (*folderExists)(const std::string& path);
  // Creates one folder whose parent exists; false when it cannot, or when
  // something of that name exists already.
  bool (*createFolder)(const std::string& path);
  // The bytes this user may still write on the drive that holds path.
  bool (*freeBytes)(const std::string& path, uint64_t* bytes);
  // Gives a file another name in the same folder; fails, nothing changed,
  // when the new name exists. The file appears under its new name whole.
  bool (*moveNoReplace)(const std::string& from, const std::string& to);

  // Held files, written piece by piece, so that a large one never has to be
  // held in memory whole, and read back through the same handle.
  // Creates the file or truncates an existing one; nullptr when it cannot be
  // (a read-only file, one held open elsewhere, a folder, a missing folder).
  HeldFile* (*createForWriting)(const std::string& path);
  // Creates a file only where none exists; nullptr when the name is taken or
  // the file cannot be created.
  HeldFile* (*createNew)(const std::string& path);
  // Appends all size bytes; false on a failed or short write (a full volume).
  bool (*appendToFile)(HeldFile* file, const void* data, size_t size);
  // Up to size bytes from offset (fewer at the end) of what the file holds.
  bool (*readFromFile)(HeldFile* file, uint64_t offset, size_t size, std::string* data);
  // Empties the file; the next append writes from its start.
  bool (*truncateFile)(HeldFile* file);
  // Closes the file, also after a failure; false when the close reports one
  // (a write the system had deferred failed).
  bool (*closeFile)(HeldFile* file);
  // Writes all of data at the end of a file, made when missing, and closes
  // it again at once; other programs may read the file meanwhile. False when
  // the file cannot be opened or the write fails or falls short.
  bool (*appendAtEnd)(const std::string& path, std::string_view data);
};

FileOps& Files();
