// The switches of the unattended mode, as an administrator writes them on
// the command line of a scheduled task or a deployment tool:
//   /check           asks the server whether an update is due; downloads nothing
//   /update          finishes an interrupted update, then checks, downloads and installs
//   /log:<file>      the log file; by default quillmoor.log in the TEMP folder
//   /wait:<seconds>  how long an update waits for the running product to be
//                    closed, 0 to 86400; by default 300
//   /retries:<n>     how often /update tries again after a network failure,
//                    0 to 5; by default 3 (network_retries.h has the waits)
// Written as Windows programs take switches: "/" (or "-") and the name in any
// letter case, a value after a colon. Exactly one of /check and /update, each
// switch at most once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

enum class UnattendedMode : uint8_t { kCheck, kUpdate };

inline constexpr uint32_t kDefaultWaitSeconds = 300;
inline constexpr uint32_t kLongestWaitSeconds = 86400;
inline constexpr uint32_t kDefaultNetworkRetries = 3;
inline constexpr uint32_t kMostNetworkRetries = 5;

struct UnattendedSwitches {
  UnattendedMode mode = UnattendedMode::kCheck;
  AnsiString logPath;  // as given; empty for the default
  uint32_t waitSeconds = kDefaultWaitSeconds;
  uint32_t networkRetries = kDefaultNetworkRetries;
};

// False when the arguments are not a run of the unattended mode; *refused
// then holds the argument refused (an unknown switch, a bad value, a switch
// given twice), or all of them when neither /check nor /update is among
// them. *switches holds what was understood, the log among it.
bool ParseSwitches(const std::vector<std::string>& arguments, UnattendedSwitches* switches, std::string* refused);
