// File routines of the platform. Paths are Windows paths in code page 932;
// the POSIX backend maps them to the host. Every routine reports failure by its
// result and never raises. One table, replaceable by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// A file the program holds open while it writes and reads it back. It is
// opened without sharing: as long as it is held, no other program can read,
// change, rename or delete it.
struct HeldFile;

// A folder the program holds open while it works in it. While it is held,
// the folder cannot be renamed, moved or deleted, so no other program can
// put a link or another folder in its place: every name the program uses
// inside it is looked up in the folder that was examined.
struct HeldFolder;

// What a name is, looked at without following it.
enum class NameKind : uint8_t {
  kNothing,     // nothing has the name
  kFile,        // a plain file, and this is its only name
  kFolder,      // a plain folder
  kLink,        // a symbolic link, a junction or another reparse point, wherever it leads
  kLinkedFile,  // a file with other names as well (a hard link)
  kUnknown,     // something that cannot be examined
};

struct FileOps {
  bool (*deleteFile)(const std::string& path);
  // True for an existing file that is not a folder.
  bool (*fileExists)(const std::string& path);
  bool (*setAttributes)(const std::string& path, uint32_t attributes);
  // True for an existing file or folder whose read-only attribute is set.
  bool (*isReadOnly)(const std::string& path);
  std::string (*getCurrentDir)();
  bool (*setCurrentDir)(const std::string& path);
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

  // Names as they are, never followed.
  NameKind (*nameKind)(const std::string& path);
  // Removes what has the name without following it: a file's name (a file
  // with other names keeps them and its data), a link itself, an empty
  // folder. False when something still has the name.
  bool (*removeName)(const std::string& path);
  // The names in a folder that begin with prefix, without the folder.
  bool (*listNames)(const std::string& folder, const std::string& prefix, std::vector<std::string>* names);

  // Held folders.
  // An existing plain folder, held; nullptr when it is missing, is a link
  // or cannot be opened.
  HeldFolder* (*holdFolder)(const std::string& path);
  // Creates a folder where nothing has the name (not even a link), that no
  // one but the system, the administrators and the user running the
  // program may open (on systems with rights on files), and holds it.
  HeldFolder* (*createPrivateFolder)(const std::string& path);
  // Lets the folder go; with remove, the folder is removed too when it is
  // empty. False when it was to be removed and stays.
  bool (*releaseFolder)(HeldFolder* folder, bool remove);

  // Held files, written piece by piece, so that a large one never has to be
  // held in memory whole, and read back through the same handle.
  // Creates a file only where nothing has the name (not even a link);
  // nullptr when the name is taken or the file cannot be created.
  HeldFile* (*createNew)(const std::string& path);
  // Opens a file for reading alone, only where it is a plain file with one
  // name (never a link or a reparse point, whatever it leads to) of at most
  // maxBytes; others may read it meanwhile, no one may change it. Its size
  // goes to *size. nullptr otherwise.
  HeldFile* (*openPlainFile)(const std::string& path, uint64_t maxBytes, uint64_t* size);
  // Opens a file for appending, made when missing; other programs may read
  // it meanwhile. nullptr where the name is a link, a reparse point, a
  // folder, a read-only file or a file with other names.
  HeldFile* (*openForAppending)(const std::string& path);
  // Appends all size bytes; false on a failed or short write (a full volume).
  bool (*appendToFile)(HeldFile* file, const void* data, size_t size);
  // Up to size bytes from offset (fewer at the end) of what the file holds.
  bool (*readFromFile)(HeldFile* file, uint64_t offset, size_t size, std::string* data);
  // Empties the file; the next append writes from its start.
  bool (*truncateFile)(HeldFile* file);
  // What was written has reached the disk: a power cut cannot take it back.
  bool (*flushFile)(HeldFile* file);
  // Gives the held file the name newPath, on the same volume, and its new
  // name reaches the disk; fails, nothing changed, when newPath exists. The
  // program keeps its handle throughout, so what takes the name is the file
  // it wrote, never one put in its place.
  bool (*nameHeldFile)(HeldFile* file, const std::string& newPath);
  // Closes the file, also after a failure; false when the close reports one
  // (a write the system had deferred failed).
  bool (*closeFile)(HeldFile* file);
  // Deletes the file through its own handle and closes it: whatever has its
  // former name by then is not touched.
  bool (*deleteHeldFile)(HeldFile* file);

  // A read-only view of the first size bytes (1 or more, at most the file's
  // length) of a file held for reading: one range of memory that the system
  // pages in from the file itself and may drop again at any time, so that
  // nothing of it takes the program's own memory. The file must stay held
  // until the view goes. nullptr when it cannot be made (no room in the
  // address space for it, above all on a 32-bit system).
  const char* (*mapFile)(HeldFile* file, uint64_t size);
  // Lets a view go; size as it was made with.
  bool (*unmapFile)(const char* view, uint64_t size);
};

FileOps& Files();
