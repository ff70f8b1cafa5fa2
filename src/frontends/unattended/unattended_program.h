// The updater run without a window, from its switches to its exit code:
// quillmoor.exe /check or /update, for scheduled tasks and deployment tools.
#pragma once

#include <string>
#include <vector>

// The whole unattended run; returns the process exit code (exit_codes.h).
int RunUnattended(const std::vector<std::string>& arguments);
