#include "platform/win32/program_start.h"

UINT StartFailure(DWORD error) { return error != 0 && error < 32 ? error : 0; }

UINT StartedProgram(PROCESS_INFORMATION* process) {
  WaitForInputIdle(process->hProcess, 30000);
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
  return 33;
}
