#include "platform/posix/os_event_log.h"

namespace posix {
namespace {

std::vector<std::string>& Entries() {
  static std::vector<std::string> entries;
  return entries;
}

}  // namespace

const std::vector<std::string>& OsEventLog() { return Entries(); }
void ClearOsEventLog() { Entries().clear(); }
void RecordOsEvent(std::string entry) { Entries().push_back(std::move(entry)); }

}  // namespace posix
