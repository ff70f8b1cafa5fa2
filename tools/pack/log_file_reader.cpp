#include "log_file_reader.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kReadBlock = 4u << 20;

struct GzFile {
  gzFile file = nullptr;
  ~GzFile() {
    if (file) gzclose(file);
  }
};

}  // namespace

std::string ReadLogLines(const std::string& path, size_t maxLine,
                         const std::function<void(std::string_view, uint64_t)>& line) {
  GzFile gz;
  errno = 0;
  gz.file = gzopen(path.c_str(), "rb");
  if (!gz.file) return "cannot open " + path + (errno ? std::string(": ") + std::strerror(errno) : std::string());
  gzbuffer(gz.file, 1u << 20);

  std::vector<char> block(kReadBlock);
  std::string carry;  // the start of a line that the previous block cut
  bool carryCut = false;
  uint64_t number = 0;
  for (;;) {
    const int got = gzread(gz.file, block.data(), kReadBlock);
    if (got < 0) {
      int code = 0;
      const char* message = gzerror(gz.file, &code);
      return path + " is damaged after line " + std::to_string(number) + ": " + (message ? message : "read error");
    }
    if (got == 0) break;
    std::string_view rest(block.data(), static_cast<size_t>(got));
    for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      ++number;
      if (carry.empty() && !carryCut) {
        line(rest.substr(0, std::min(end, maxLine)), number);
      } else {
        if (!carryCut) carry.append(rest.data(), std::min(end, maxLine - std::min(maxLine, carry.size())));
        line(std::string_view(carry).substr(0, std::min(carry.size(), maxLine)), number);
        carry.clear();
        carryCut = false;
      }
    }
    // Keep at most maxLine bytes of an unfinished line.
    const size_t room = maxLine - std::min(maxLine, carry.size());
    carry.append(rest.data(), std::min(rest.size(), room));
    if (rest.size() > room) carryCut = true;
  }
  // zlib reads a gzip stream cut short as its end; it says so only here.
  int code = 0;
  const char* message = gzerror(gz.file, &code);
  if (code != Z_OK && code != Z_STREAM_END) {
    return path + " is damaged after line " + std::to_string(number) + ": " + (message ? message : "read error");
  }
  if (!carry.empty() || carryCut) line(carry, ++number);  // a last line without its LF
  return "";
}
