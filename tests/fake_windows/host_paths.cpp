#include "fake_windows/host_paths.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/cp932.h"

namespace fake_windows {
namespace {

std::array<std::string, 26>& DriveRoots() {
  static std::array<std::string, 26> roots;
  return roots;
}

struct HeldMapping {
  char drive;
  std::vector<std::string> components;
  int fd;
};

std::vector<HeldMapping>& HeldFolders() {
  static std::vector<HeldMapping> held;
  return held;
}

// The held folder that holds path (or is it) with the most components.
const HeldMapping* HeldFolderOf(const WindowsPath& path) {
  const HeldMapping* best = nullptr;
  for (const HeldMapping& held : HeldFolders()) {
    if (held.drive != path.drive || held.components.size() > path.components.size()) continue;
    if (!std::equal(held.components.begin(), held.components.end(), path.components.begin())) continue;
    if (!best || held.components.size() > best->components.size()) best = &held;
  }
  return best;
}

std::string& CurrentDir() {
  static std::string dir = "C:\\";
  return dir;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char UpperLetter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// iconv on a whole string; a descriptor is opened for each call, as names
// are short and the calls rare.
bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::vector<char> inBuf(in.begin(), in.end());
  char* inPtr = inBuf.data();
  size_t inLeft = inBuf.size();
  char chunk[256];
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    result.append(chunk, static_cast<size_t>(outPtr - chunk));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;  // EILSEQ or EINVAL: no counterpart, or a cut character
      break;
    }
  }
  if (ok) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) ok = false;
    result.append(chunk, static_cast<size_t>(outPtr - chunk));
  }
  iconv_close(cd);
  if (ok) *out = std::move(result);
  return ok;
}

// Windows refuses these in a file name. Checked on the UTF-8 form, where a
// multi-byte character never contains an ASCII byte.
bool IsAllowedName(const std::string& utf8) {
  for (char c : utf8) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return false;
  }
  return true;
}

// Applies the components of a path on top of a base, "." and ".." included.
bool Apply(const std::vector<std::string>& parts, std::vector<std::string>* components) {
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components->empty()) components->pop_back();
      continue;
    }
    std::string utf8;
    if (!Cp932ToUtf8(part, &utf8) || !IsAllowedName(utf8)) return false;
    components->push_back(part);
  }
  return true;
}

bool EndsWithSeparator(const std::string& path) {
  if (path.empty()) return false;
  if (path.back() == '/') return true;  // never a trail byte
  size_t last = FindLastCp932Backslash(path);
  return last != std::string::npos && last == path.size() - 1;
}

}  // namespace

void SetDriveRoot(char letter, const std::string& hostFolder) {
  if (!IsAsciiLetter(letter)) return;
  std::string folder = hostFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  DriveRoots()[UpperLetter(letter) - 'A'] = folder;
}

void ClearDriveRoots() {
  for (std::string& root : DriveRoots()) root.clear();
}

std::string WindowsPath::Text() const {
  std::string text{drive, ':'};
  if (components.empty()) return text + "\\";
  for (const std::string& component : components) text += "\\" + component;
  if (trailingSeparator) text += "\\";
  return text;
}

const std::string& EmulatedCurrentDir() { return CurrentDir(); }
void SetEmulatedCurrentDir(const std::string& fullPath) { CurrentDir() = fullPath; }

bool ResolveWindowsPath(const std::string& path, WindowsPath* resolved) {
  if (path.empty()) return false;

  WindowsPath base;
  WindowsPath current;
  bool currentKnown = false;
  {
    // The current directory is itself a full path; resolve it without recursion.
    const std::string& dir = CurrentDir();
    if (dir.size() >= 2 && IsAsciiLetter(dir[0]) && dir[1] == ':') {
      current.drive = UpperLetter(dir[0]);
      std::vector<std::string> parts = SplitCp932Path(dir.substr(2));
      currentKnown = Apply(parts, &current.components);
    }
    if (!currentKnown) current = WindowsPath{};
  }

  std::string rest = path;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    base.drive = UpperLetter(path[0]);
    rest = path.substr(2);
    bool rooted = !rest.empty() && IsSeparator(rest[0]);
    // "D:name" is relative to the current directory only on that same drive.
    if (!rooted && base.drive == current.drive) base.components = current.components;
  } else if (IsSeparator(path[0])) {
    if (path.size() >= 2 && IsSeparator(path[1])) return false;  // UNC: no network shares here
    base.drive = current.drive;
  } else {
    base = current;
  }

  if (!Apply(SplitCp932Path(rest), &base.components)) return false;
  base.trailingSeparator = !base.components.empty() && EndsWithSeparator(rest);
  *resolved = std::move(base);
  return true;
}

bool HostPathOf(const WindowsPath& path, std::string* hostPath) {
  const std::string& root = DriveRoots()[path.drive - 'A'];
  if (root.empty()) return false;
  std::string host = root == "/" ? std::string() : root;
  size_t first = 0;
  if (const HeldMapping* held = HeldFolderOf(path)) {
    host = "/proc/self/fd/" + std::to_string(held->fd);
    first = held->components.size();
  }
  for (size_t i = first; i < path.components.size(); ++i) {
    const std::string& component = path.components[i];
    std::string utf8;
    if (!Cp932ToUtf8(component, &utf8)) return false;
    host += "/" + utf8;
  }
  if (host.empty()) host = "/";
  // A trailing slash keeps the Windows rule that "file\" is no file.
  if (path.trailingSeparator) host += "/";
  *hostPath = std::move(host);
  return true;
}

bool MapToHostPath(const std::string& windowsPath, std::string* hostPath) {
  WindowsPath resolved;
  return ResolveWindowsPath(windowsPath, &resolved) && HostPathOf(resolved, hostPath);
}

bool Cp932ToUtf8(const std::string& cp932, std::string* utf8) {
  return Convert("UTF-8", "CP932", cp932, utf8);
}

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
  return Convert("CP932", "UTF-8", utf8, cp932);
}

void MapHeldFolder(const WindowsPath& folder, int fd) {
  HeldFolders().push_back(HeldMapping{folder.drive, folder.components, fd});
}

void UnmapHeldFolder(int fd) {
  auto& held = HeldFolders();
  held.erase(std::remove_if(held.begin(), held.end(), [fd](const HeldMapping& m) { return m.fd == fd; }), held.end());
}

void ResetHostPaths() {
  HeldFolders().clear();
  ClearDriveRoots();
  CurrentDir() = "C:\\";
}

}  // namespace fake_windows
