// Code page 932 knowledge the byte-string code needs: which bytes start a
// double-byte character, so that a 0x5C trail byte ("ソ" is 83 5C) is never
// taken for a path separator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool IsCp932LeadByte(uint8_t byte);

// Splits a Windows path at "\" and "/" separators that are real characters.
std::vector<std::string> SplitCp932Path(const std::string& path);

// Index of the last real "\" in the text, or npos.
size_t FindLastCp932Backslash(const std::string& text);
