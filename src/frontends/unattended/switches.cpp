#include "frontends/unattended/switches.h"

namespace {

// Switch names are ASCII, lowered by hand: the run-time library's tolower
// follows the locale, and would be one more import for the 9x family's list.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The switch's name in lower case and its value; false when the argument is
// no switch at all.
bool SplitSwitch(const std::string& argument, std::string* name, std::string* value, bool* hasValue) {
  if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
  const size_t colon = argument.find(':');
  *hasValue = colon != std::string::npos;
  *name = argument.substr(1, *hasValue ? colon - 1 : std::string::npos);
  *value = *hasValue ? argument.substr(colon + 1) : std::string();
  for (char& c : *name) c = AsciiLower(c);
  return true;
}

// A decimal number without sign or blanks, within the bound.
bool ReadNumber(const std::string& text, uint32_t most, uint32_t* number) {
  if (text.empty()) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > most) return false;  // before it could overflow
  }
  *number = value;
  return true;
}

}  // namespace

bool ParseSwitches(const std::vector<std::string>& arguments, UnattendedSwitches* switches, std::string* refused) {
  bool modeSeen = false, logSeen = false, waitSeen = false, retriesSeen = false, allUnderstood = true;
  // On past a refused argument: a log named after it still takes the report.
  for (const std::string& argument : arguments) {
    std::string name, value;
    bool hasValue = false;
    bool understood = SplitSwitch(argument, &name, &value, &hasValue);
    if (understood && !hasValue && (name == "check" || name == "update") && !modeSeen) {
      switches->mode = name == "check" ? UnattendedMode::kCheck : UnattendedMode::kUpdate;
      modeSeen = true;
    } else if (understood && hasValue && name == "log" && !value.empty() && !logSeen) {
      switches->logPath = value;
      logSeen = true;
    } else if (understood && hasValue && name == "wait" && !waitSeen &&
               ReadNumber(value, kLongestWaitSeconds, &switches->waitSeconds)) {
      waitSeen = true;
    } else if (understood && hasValue && name == "retries" && !retriesSeen &&
               ReadNumber(value, kMostNetworkRetries, &switches->networkRetries)) {
      retriesSeen = true;
    } else {
      understood = false;
    }
    if (!understood && allUnderstood) *refused = argument;
    allUnderstood = allUnderstood && understood;
  }
  if (!allUnderstood) return false;
  if (modeSeen) return true;
  refused->clear();
  for (const std::string& argument : arguments) *refused += (refused->empty() ? "" : " ") + argument;
  return false;
}
