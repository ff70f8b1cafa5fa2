#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_windows/file_ops.h"
#include "fake_windows/host_paths.h"

// A held file: its descriptor, and the host path it has now, through which
// it is named and deleted. A host system has no sharing modes; what Windows
// denies other programs while the file is held, the tests of this backend
// show by what the program reads back.
struct HeldFile {
  int fd;
  std::string hostPath;
};

// A held folder: its descriptor, through which every path inside it maps
// (host_paths.h), and the folder as the program named it.
struct HeldFolder {
  int fd;
  fake_windows::WindowsPath path;
};

namespace fake_windows {
namespace {

bool IsRegularFile(const std::string& hostPath, struct stat* info) {
  return ::stat(hostPath.c_str(), info) == 0 && S_ISREG(info->st_mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string HostFolderOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool OpDeleteFile(const std::string& path) {
  std::string host;
  struct stat info;
  return MapToHostPath(path, &host) && IsRegularFile(host, &info) &&
         (info.st_mode & S_IWUSR) != 0 &&  // read-only files are not deleted
         ::unlink(host.c_str()) == 0;
}

bool OpFileExists(const std::string& path) {
  std::string host;
  struct stat info;
  return MapToHostPath(path, &host) && IsRegularFile(host, &info);
}

// The read-only attribute is the owner write bit; every other attribute has no
// counterpart here. As on Windows, folders take attributes too.
bool OpSetAttributes(const std::string& path, uint32_t attributes) {
  std::string host;
  struct stat info;
  if (!MapToHostPath(path, &host) || ::stat(host.c_str(), &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  return ::chmod(host.c_str(), mode) == 0;
}

bool OpIsReadOnly(const std::string& path) {
  std::string host;
  struct stat info;
  return MapToHostPath(path, &host) && ::stat(host.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

std::string OpGetCurrentDir() { return EmulatedCurrentDir(); }

bool OpSetCurrentDir(const std::string& path) {
  WindowsPath resolved;
  std::string host;
  struct stat info;
  bool ok = ResolveWindowsPath(path, &resolved) && HostPathOf(resolved, &host) &&
            ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (ok) {
    resolved.trailingSeparator = false;
    SetEmulatedCurrentDir(resolved.Text());
  }
  return ok;
}

// Up to size bytes of an open file from offset; fewer at its end.
bool ReadAt(int fd, uint64_t offset, size_t size, std::string* data) {
  std::string part(size, '\0');
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, part.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  part.resize(got);
  *data = std::move(part);
  return true;
}

bool OpFileSize(const std::string& path, uint64_t* bytes) {
  std::string host;
  struct stat info;
  bool ok = MapToHostPath(path, &host) && IsRegularFile(host, &info);
  if (ok) *bytes = static_cast<uint64_t>(info.st_size);
  return ok;
}

bool OpFolderExists(const std::string& path) {
  std::string host;
  struct stat info;
  return MapToHostPath(path, &host) && ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OpCreateFolder(const std::string& path) {
  std::string host;
  return MapToHostPath(path, &host) && ::mkdir(host.c_str(), 0777) == 0;
}

bool OpFreeBytes(const std::string& path, uint64_t* bytes) {
  std::string host;
  struct statvfs info;
  bool ok = MapToHostPath(path, &host) && ::statvfs(host.c_str(), &info) == 0;
  if (ok) *bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return ok;
}

// Windows keeps a file's name on it until it is renamed whole: a rename that
// refuses to replace, or on a file system without it, a link to the new name,
// which fails when that name exists, and the old name removed.
bool OpMoveNoReplace(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  struct stat info;
  bool ok = MapToHostPath(from, &hostFrom) && MapToHostPath(to, &hostTo) && ::lstat(hostFrom.c_str(), &info) == 0;
  if (ok && ::renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) != 0) {
    ok = (errno == EINVAL || errno == ENOSYS) && ::link(hostFrom.c_str(), hostTo.c_str()) == 0 &&
         ::unlink(hostFrom.c_str()) == 0;
  }
  return ok;
}

// The same file: the descriptor's and the one that has the name now.
bool SameFile(int fd, const std::string& hostPath) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(hostPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// A name's folder reaches the disk with the name.
void SyncFolderOf(const std::string& hostPath) {
  int folder = ::open(HostFolderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

bool IsPlainFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

NameKind OpNameKind(const std::string& path) {
  std::string host;
  struct stat info;
  if (!MapToHostPath(path, &host)) return NameKind::kUnknown;
  if (::lstat(host.c_str(), &info) != 0) return errno == ENOENT ? NameKind::kNothing : NameKind::kUnknown;
  if (S_ISLNK(info.st_mode)) return NameKind::kLink;
  if (S_ISDIR(info.st_mode)) return NameKind::kFolder;
  if (S_ISREG(info.st_mode)) return info.st_nlink > 1 ? NameKind::kLinkedFile : NameKind::kFile;
  return NameKind::kUnknown;
}

bool OpRemoveName(const std::string& path) {
  std::string host;
  struct stat info;
  if (!MapToHostPath(path, &host)) return false;
  if (::lstat(host.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) return ::rmdir(host.c_str()) == 0;
  // A read-only file keeps its name, as on Windows; a link has no such bit.
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return false;
  return ::unlink(host.c_str()) == 0;
}

bool OpListNames(const std::string& folder, const std::string& prefix, std::vector<std::string>* names) {
  std::string host;
  if (!MapToHostPath(folder, &host)) return false;
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return false;
  names->clear();
  while (const dirent* entry = ::readdir(dir)) {
    std::string name;
    if (!Utf8ToCp932(entry->d_name, &name) || name == "." || name == "..") continue;
    if (name.compare(0, prefix.size(), prefix) == 0) names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

HeldFolder* Hold(const std::string& path) {
  WindowsPath resolved;
  std::string host;
  if (!ResolveWindowsPath(path, &resolved) || !HostPathOf(resolved, &host)) return nullptr;
  resolved.trailingSeparator = false;
  // A folder held already is named by its descriptor's link in /proc, which
  // O_NOFOLLOW would refuse: its "." is the folder itself. Windows lets a
  // folder be held by more than one handle.
  const std::string byDescriptor = "/proc/self/fd/";
  if (host.compare(0, byDescriptor.size(), byDescriptor) == 0 && host.find('/', byDescriptor.size()) == std::string::npos)
    host += "/.";
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  MapHeldFolder(resolved, fd);
  return new HeldFolder{fd, resolved};
}

HeldFolder* OpHoldFolder(const std::string& path) { return Hold(path); }

// Only the owner may open it; the host's root, who runs the tests, is the
// stand-in for the administrators.
HeldFolder* OpCreatePrivateFolder(const std::string& path) {
  std::string host;
  if (!MapToHostPath(path, &host) || ::mkdir(host.c_str(), 0700) != 0) return nullptr;
  return Hold(path);
}

bool OpReleaseFolder(HeldFolder* folder, bool remove) {
  UnmapHeldFolder(folder->fd);
  bool ok = true;
  std::string host;
  if (remove) {
    // Removed by its name only while the name is still the held folder's.
    ok = HostPathOf(folder->path, &host) && SameFile(folder->fd, host) && ::rmdir(host.c_str()) == 0;
  }
  ::close(folder->fd);
  delete folder;
  return ok;
}

// A new file, read and appended to; O_EXCL refuses any name that exists, a
// link whatever it leads to among them.
HeldFile* OpCreateNew(const std::string& path) {
  std::string host;
  if (!MapToHostPath(path, &host) || host.back() == '/') return nullptr;
  const int fd = ::open(host.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd >= 0 ? new HeldFile{fd, host} : nullptr;
}

HeldFile* OpOpenPlainFile(const std::string& path, uint64_t maxBytes, uint64_t* size) {
  std::string host;
  if (!MapToHostPath(path, &host)) return nullptr;
  // O_NONBLOCK: a pipe planted at the name must not stop the open.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0) return nullptr;
  if (::fstat(fd, &info) != 0 || !IsPlainFile(info) || static_cast<uint64_t>(info.st_size) > maxBytes) {
    ::close(fd);
    return nullptr;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return new HeldFile{fd, host};
}

HeldFile* OpOpenForAppending(const std::string& path) {
  std::string host;
  if (!MapToHostPath(path, &host) || host.back() == '/') return nullptr;
  const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat info;
  if (fd < 0) return nullptr;
  // A read-only file takes no more, even from a privileged host user.
  if (::fstat(fd, &info) != 0 || !IsPlainFile(info) || (info.st_mode & S_IWUSR) == 0) {
    ::close(fd);
    return nullptr;
  }
  return new HeldFile{fd, host};
}

bool OpAppendToFile(HeldFile* file, const void* data, size_t size) {
  return WriteAll(file->fd, static_cast<const char*>(data), size);
}

bool OpReadFromFile(HeldFile* file, uint64_t offset, size_t size, std::string* data) {
  return ReadAt(file->fd, offset, size, data);
}

bool OpTruncateFile(HeldFile* file) { return ::ftruncate(file->fd, 0) == 0; }

bool OpFlushFile(HeldFile* file) { return ::fsync(file->fd) == 0; }

// Windows renames a file through its handle. A host renames names, so the
// name must still be the held file's: no one could have changed that on
// Windows, and a file put in its place is never the one that is named.
bool OpNameHeldFile(HeldFile* file, const std::string& newPath) {
  std::string to;
  if (!MapToHostPath(newPath, &to) || !SameFile(file->fd, file->hostPath)) return false;
  if (::renameat2(AT_FDCWD, file->hostPath.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  file->hostPath = to;
  SyncFolderOf(to);
  return true;
}

bool OpCloseFile(HeldFile* file) {
  const bool ok = ::close(file->fd) == 0;
  delete file;
  return ok;
}

bool OpDeleteHeldFile(HeldFile* file) {
  const bool ok = SameFile(file->fd, file->hostPath) && ::unlink(file->hostPath.c_str()) == 0;
  return OpCloseFile(file) && ok;
}

// A shared read-only mapping of the descriptor, as a view of Windows: never
// of nothing, never past the file's end (a read-only mapping object cannot
// grow its file), and made only through a descriptor that may read.
const char* OpMapFile(HeldFile* file, uint64_t size) {
  struct stat info;
  if (size == 0 || size > SIZE_MAX || ::fstat(file->fd, &info) != 0 || size > static_cast<uint64_t>(info.st_size))
    return nullptr;
  void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, file->fd, 0);
  return view == MAP_FAILED ? nullptr : static_cast<const char*>(view);
}

bool OpUnmapFile(const char* view, uint64_t size) {
  return ::munmap(const_cast<char*>(view), static_cast<size_t>(size)) == 0;
}

FileOps DefaultOps() {
  FileOps ops{};
  ops.deleteFile = OpDeleteFile;
  ops.fileExists = OpFileExists;
  ops.setAttributes = OpSetAttributes;
  ops.isReadOnly = OpIsReadOnly;
  ops.getCurrentDir = OpGetCurrentDir;
  ops.setCurrentDir = OpSetCurrentDir;
  ops.fileSize = OpFileSize;
  ops.folderExists = OpFolderExists;
  ops.createFolder = OpCreateFolder;
  ops.freeBytes = OpFreeBytes;
  ops.moveNoReplace = OpMoveNoReplace;
  ops.nameKind = OpNameKind;
  ops.removeName = OpRemoveName;
  ops.listNames = OpListNames;
  ops.holdFolder = OpHoldFolder;
  ops.createPrivateFolder = OpCreatePrivateFolder;
  ops.releaseFolder = OpReleaseFolder;
  ops.createNew = OpCreateNew;
  ops.openPlainFile = OpOpenPlainFile;
  ops.openForAppending = OpOpenForAppending;
  ops.appendToFile = OpAppendToFile;
  ops.readFromFile = OpReadFromFile;
  ops.truncateFile = OpTruncateFile;
  ops.flushFile = OpFlushFile;
  ops.nameHeldFile = OpNameHeldFile;
  ops.closeFile = OpCloseFile;
  ops.deleteHeldFile = OpDeleteHeldFile;
  ops.mapFile = OpMapFile;
  ops.unmapFile = OpUnmapFile;
  return ops;
}

}  // namespace

void RestoreFileOps() { Files() = DefaultOps(); }

}  // namespace fake_windows

FileOps& Files() {
  static FileOps ops = fake_windows::DefaultOps();
  return ops;
}
