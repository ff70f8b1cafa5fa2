// The platform-style wrappers of system.h, over the table in force.
#include "platform/system.h"

unsigned StartProgram(const std::string& program, const std::string& arguments, int show) {
  // No Windows file name holds a quote, so the quotes always end where the
  // name does.
  const std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
  return System().startProgram(program, commandLine, show);
}
int GetSystemMetrics(int index) { return System().getSystemMetrics(index); }
void Sleep(uint32_t ms) { System().sleep(ms); }
