// The program's entry, as the backend's process entry point calls it: with
// no argument the program's windows, as it has always been; with switches
// the unattended mode, which creates no window at all.
#include "frontends/program.h"

#include "frontends/unattended/unattended_program.h"
#include "frontends/windows/window_program.h"
#include "platform/command_line.h"

int QuillmoorMain() {
  const std::vector<std::string> arguments = CommandArguments();
  return arguments.empty() ? RunWithWindows() : RunUnattended(arguments);
}
