// Code page 932 texts turned into UTF-16 for the wide window functions, so
// that Japanese texts read correctly whatever the system's ANSI code page.
#pragma once

#include <string>

std::wstring WideFromCp932(const std::string& text);
