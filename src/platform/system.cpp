// The platform-style wrappers of system.h, over the table in force.
#include "platform/system.h"

unsigned WinExec(const std::string& commandLine, int show) { return System().winExec(commandLine, show); }
int GetSystemMetrics(int index) { return System().getSystemMetrics(index); }
void Sleep(uint32_t ms) { System().sleep(ms); }
