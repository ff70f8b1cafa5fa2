#include "durable_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack_commands.h"

namespace {

std::string Reason() { return std::strerror(errno); }

// What stands at path when it is not a regular file, for a message; empty
// when nothing or a regular file is there.
std::string InTheWay(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
  if (S_ISLNK(info.st_mode)) return "a link";
  if (S_ISDIR(info.st_mode)) return "a folder";
  return "not a regular file";
}

std::filesystem::path Beside(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary += ".new";
  return temporary;
}

}  // namespace

void WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
  const std::string inTheWay = InTheWay(path);
  if (!inTheWay.empty()) {
    throw PackError(path.string() + " is " + inTheWay + ", where this tool writes a file of its own; it was left as it "
                    "is: remove it");
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw PackError("cannot write " + path.string() + ": " + Reason());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  const bool whole = done == bytes.size() && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  const std::string reason = Reason();
  if (::close(fd) != 0 || !whole) {
    ::unlink(path.c_str());
    throw PackError("cannot write " + path.string() + ": " + (whole ? Reason() : reason));
  }
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const std::string reason = Reason();
    if (fd >= 0) ::close(fd);
    throw PackError("cannot flush the folder " + folder.string() + ": " + reason);
  }
  ::close(fd);
}

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw PackError("cannot rename " + from.string() + " to " + to.string() + ": " + Reason());
  }
  SyncFolder(to.has_parent_path() ? to.parent_path() : std::filesystem::path("."));
}

void LinkOver(const std::string& target, const std::filesystem::path& path) {
  const std::filesystem::path temporary = Beside(path);
  // A link or a file left there by a run that was stopped is this tool's own.
  const std::string inTheWay = InTheWay(temporary);
  if (!inTheWay.empty() && inTheWay != "a link") {
    throw PackError(temporary.string() + " is " + inTheWay + ", where this tool makes a link; it was left as it is: "
                    "remove it");
  }
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    throw PackError("cannot remove " + temporary.string() + ": " + Reason());
  }
  if (::symlink(target.c_str(), temporary.c_str()) != 0) {
    throw PackError("cannot make the link " + temporary.string() + ": " + Reason());
  }
  RenameOver(temporary, path);
}

void ReplaceFile(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = Beside(path);
  WriteFileDurably(temporary, bytes);
  RenameOver(temporary, path);
}

void MakeFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 0755) != 0) {
    throw PackError("cannot make the folder " + folder.string() + ": " + Reason());
  }
}
