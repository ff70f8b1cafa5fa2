// The program's entry, as the backend's process entry point calls it.
#include "frontends/windows/window_program.h"

int QuillmoorMain() { return RunWithWindows(); }
