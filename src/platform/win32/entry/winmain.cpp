// The program's entry as the system calls it. The show state is not used:
// the windows decide how they are shown. The command line reaches the
// program through the platform (System().commandLine), which asks the
// system for it in the form each family of Windows has. The ANSI entry keeps
// the run-time library's start-up on functions that the 9x family has. Built
// into the program file itself (see src/CMakeLists.txt).
#include "frontends/program.h"
#include "platform/win32/module_instance.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  SetModuleInstance(instance);
  return QuillmoorMain();
}
