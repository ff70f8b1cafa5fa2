// The program's entry, as the backend's process entry point calls it; the
// exit code it returns is the process's.
#pragma once

int QuillmoorMain();
