// Preloaded (LD_PRELOAD) into a command and every process it starts, this
// kills the command at its Nth call that changes a file: before the call
// runs, the whole process group gets SIGKILL, as if the machine's operator
// had killed it there. The calls are those of the C library that make,
// write, rename, link or remove a file or folder; the count is shared by
// all the group's processes through a counter file.
//
//   QM_KILL_COUNTER  a file of at least 8 bytes, zero at the start: the
//                    number of such calls made so far
//   QM_KILL_AT       N: kill before the Nth call (0 or unset: only count)
//
// The command must run in a process group of its own (setpgid).
// The wrappers below stand for the C library's own functions, not for the
// checking ones fortified builds put in front of them.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t* Counter() {
  static uint64_t* counter = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* path = std::getenv("QM_KILL_COUNTER");
    // The raw system call: open() here would count itself.
    const int fd = path ? static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_RDWR | O_CLOEXEC)) : -1;
    if (fd >= 0) {
      void* mapped = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) counter = static_cast<uint64_t*>(mapped);
      ::close(fd);
    }
  }
  return counter;
}

void Step() {
  uint64_t* counter = Counter();
  if (!counter) return;
  const uint64_t call = __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
  const char* at = std::getenv("QM_KILL_AT");
  if (at && std::strtoull(at, nullptr, 10) == call) {
    ::kill(0, SIGKILL);
    ::raise(SIGKILL);
  }
}

bool Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
bool Writes(const char* mode) { return mode && (std::strpbrk(mode, "wa+") != nullptr); }

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

#define QM_COUNTED_OPEN(name, ...)                                                  \
  int name(__VA_ARGS__, int flags, ...) {                                           \
    va_list arguments;                                                              \
    va_start(arguments, flags);                                                     \
    const mode_t mode = ModeOf(flags, arguments);                                   \
    va_end(arguments);                                                              \
    if (Writes(flags)) Step();                                                      \
    return QM_CALL_##name;                                                          \
  }

#define QM_CALL_open Next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode)
#define QM_CALL_open64 Next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode)
#define QM_CALL_openat Next<int (*)(int, const char*, int, mode_t)>("openat")(dirfd, path, flags, mode)
#define QM_CALL_openat64 Next<int (*)(int, const char*, int, mode_t)>("openat64")(dirfd, path, flags, mode)
QM_COUNTED_OPEN(open, const char* path)
QM_COUNTED_OPEN(open64, const char* path)
QM_COUNTED_OPEN(openat, int dirfd, const char* path)
QM_COUNTED_OPEN(openat64, int dirfd, const char* path)

int creat(const char* path, mode_t mode) {
  Step();
  return Next<int (*)(const char*, mode_t)>("creat")(path, mode);
}
FILE* fopen(const char* path, const char* mode) {
  if (Writes(mode)) Step();
  return Next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  if (Writes(mode)) Step();
  return Next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}
ssize_t write(int fd, const void* bytes, size_t size) {
  if (fd > 2) Step();  // not the output the command shows
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, size);
}
int rename(const char* from, const char* to) {
  Step();
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  Step();
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  Step();
  return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}
int symlink(const char* target, const char* path) {
  Step();
  return Next<int (*)(const char*, const char*)>("symlink")(target, path);
}
int symlinkat(const char* target, int dirfd, const char* path) {
  Step();
  return Next<int (*)(const char*, int, const char*)>("symlinkat")(target, dirfd, path);
}
int link(const char* from, const char* to) {
  Step();
  return Next<int (*)(const char*, const char*)>("link")(from, to);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  Step();
  return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}
int mkdir(const char* path, mode_t mode) {
  Step();
  return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
  Step();
  return Next<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, path, mode);
}
int unlink(const char* path) {
  Step();
  return Next<int (*)(const char*)>("unlink")(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
  Step();
  return Next<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}
int rmdir(const char* path) {
  Step();
  return Next<int (*)(const char*)>("rmdir")(path);
}
int remove(const char* path) {
  Step();
  return Next<int (*)(const char*)>("remove")(path);
}

}  // extern "C"
