#include "platform/command_line.h"

#include <cstdint>

#include "platform/cp932.h"
#include "platform/system.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the program's name ends: after its closing quote, or at the first blank.
size_t SkipProgramName(const std::string& line) {
  size_t i = 0;
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', 1);
    return close == std::string::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) ++i;
  return i;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> arguments;
  size_t i = SkipProgramName(line);
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      const char c = line[i];
      if (IsCp932LeadByte(static_cast<uint8_t>(c)) && i + 1 < line.size()) {
        argument.append(line, i, 2);
        i += 2;
      } else if (c == '\\') {
        size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::vector<std::string> CommandArguments() { return SplitCommandLine(System().commandLine()); }
