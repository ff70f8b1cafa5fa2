#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/file_ops.h"
#include "platform/posix/host_paths.h"

// A held file: its descriptor. A host system has no sharing modes; what
// Windows denies other programs while the file is held, the tests of this
// backend show by what the program reads back.
struct HeldFile {
  int fd;
};

namespace posix {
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

bool ReadAll(int fd, std::string* data) {
  std::string result;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    result.append(buffer, static_cast<size_t>(got));
  }
  *data = std::move(result);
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

// Creates or truncates the file and writes all of data; with durable, the
// data and the file's name in its folder reach the disk before it returns.
bool WriteHostFile(const std::string& path, std::string_view data, bool durable) {
  std::string host;
  struct stat info;
  bool ok = MapToHostPath(path, &host);
  // A read-only file cannot be rewritten, even by a privileged host user.
  if (ok && ::stat(host.c_str(), &info) == 0) ok = S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
  if (ok) {
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ok = fd >= 0 && WriteAll(fd, data.data(), data.size()) && (!durable || ::fsync(fd) == 0);
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    int folder = ok && durable ? ::open(HostFolderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return ok;
}

bool OpWriteWholeFile(const std::string& path, std::string_view data) { return WriteHostFile(path, data, false); }

bool OpReadWholeFile(const std::string& path, std::string* data) {
  std::string host;
  struct stat info;
  bool ok = MapToHostPath(path, &host) && IsRegularFile(host, &info);
  if (ok) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ReadAll(fd, data);
    if (fd >= 0) ::close(fd);
  }
  return ok;
}

bool OpWriteDurably(const std::string& path, std::string_view data) { return WriteHostFile(path, data, true); }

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

bool OpReadPart(const std::string& path, uint64_t offset, size_t size, std::string* data) {
  std::string host;
  struct stat info;
  bool ok = MapToHostPath(path, &host) && IsRegularFile(host, &info);
  if (ok) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ReadAt(fd, offset, size, data);
    if (fd >= 0) ::close(fd);
  }
  return ok;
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

// Opens a held file for reading and appending; exclusive: only where no file
// of that name exists.
HeldFile* OpenHeld(const std::string& path, bool exclusive) {
  std::string host;
  struct stat info;
  bool ok = MapToHostPath(path, &host) && host.back() != '/';
  // A read-only file cannot be rewritten, even by a privileged host user.
  if (ok && !exclusive && ::stat(host.c_str(), &info) == 0) ok = S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
  const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = ok ? ::open(host.c_str(), flags, 0666) : -1;
  return fd >= 0 ? new HeldFile{fd} : nullptr;
}

HeldFile* OpCreateForWriting(const std::string& path) { return OpenHeld(path, false); }

HeldFile* OpCreateNew(const std::string& path) { return OpenHeld(path, true); }

bool OpAppendToFile(HeldFile* file, const void* data, size_t size) {
  return WriteAll(file->fd, static_cast<const char*>(data), size);
}

bool OpReadFromFile(HeldFile* file, uint64_t offset, size_t size, std::string* data) {
  return ReadAt(file->fd, offset, size, data);
}

bool OpTruncateFile(HeldFile* file) { return ::ftruncate(file->fd, 0) == 0; }

bool OpCloseFile(HeldFile* file) {
  const bool ok = ::close(file->fd) == 0;
  delete file;
  return ok;
}

bool OpAppendAtEnd(const std::string& path, std::string_view data) {
  std::string host;
  struct stat info;
  bool ok = MapToHostPath(path, &host) && host.back() != '/';
  // A read-only file takes no more, even from a privileged host user.
  if (ok && ::stat(host.c_str(), &info) == 0) ok = S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
  const int fd = ok ? ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666) : -1;
  ok = fd >= 0 && WriteAll(fd, data.data(), data.size());
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  return ok;
}

FileOps DefaultOps() {
  return FileOps{OpDeleteFile,     OpFileExists,    OpSetAttributes, OpGetCurrentDir, OpSetCurrentDir,
                 OpWriteWholeFile, OpReadWholeFile, OpWriteDurably,  OpReadPart,      OpFileSize,
                 OpFolderExists,   OpCreateFolder,  OpFreeBytes,     OpMoveNoReplace, OpCreateForWriting,
                 OpCreateNew,      OpAppendToFile,  OpReadFromFile,  OpTruncateFile,  OpCloseFile,
                 OpAppendAtEnd};
}

}  // namespace

void RestoreFileOps() { Files() = DefaultOps(); }

}  // namespace posix

FileOps& Files() {
  static FileOps ops = posix::DefaultOps();
  return ops;
}
