// Whole-file reads and writes through std::fstream, the same on every host.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// False when the file cannot be opened or read to its end.
bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes);

// Creates or truncates the file; false when it cannot be written completely.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
