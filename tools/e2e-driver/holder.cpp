// qmholder: keeps a file open without sharing, as a running program keeps its
// own executable, so that every other attempt to open or delete it fails
// until the holder lets go.
//
//   qmholder <file> <release-file> <timeout-ms>
//
// Prints "held" once the file is open, then waits until <release-file>
// exists or the timeout passes, closes the file and prints "released".
// Exit code 0 when the file was held, 1 when it could not be opened, 2 for
// wrong usage.
#include <windows.h>

#include <string>

namespace {

void Say(const char* line) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    WriteFile(out, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
  }
}

bool Milliseconds(const wchar_t* text, ULONGLONG& value) {
  value = 0;
  if (*text == L'\0') return false;
  for (; *text; ++text) {
    if (*text < L'0' || *text > L'9' || value > 100000000ULL) return false;
    value = value * 10 + static_cast<ULONGLONG>(*text - L'0');
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ULONGLONG timeoutMs = 0;
  if (argc != 4 || !Milliseconds(argv[3], timeoutMs)) {
    Say("usage: qmholder <file> <release-file> <timeout-ms>\n");
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Say("cannot open\n");
    return 1;
  }
  Say("held\n");
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline) Sleep(50);
  CloseHandle(file);
  Say("released\n");
  return 0;
}
