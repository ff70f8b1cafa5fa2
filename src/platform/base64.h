// Base64 (RFC 4648, with padding), as HTTP's sign-in headers carry names,
// passwords and security tokens.
#pragma once

#include <string>

std::string Base64Encode(const std::string& bytes);
// False for a character outside the alphabet, or padding before the end.
bool Base64Decode(const std::string& text, std::string* bytes);
