// The program's entry as the system calls it. The command line and the show
// state are not used: the program reads no arguments, and its windows decide
// how they are shown. Built into the program file itself (see src/CMakeLists.txt).
#include "platform/win32/module_instance.h"

int QuillmoorMain();

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  SetModuleInstance(instance);
  return QuillmoorMain();
}
