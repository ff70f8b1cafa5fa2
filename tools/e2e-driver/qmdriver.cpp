// qmdriver: drives the updater's windows from outside, one action per call,
// for the end-to-end scripts that run both under Wine. Results are printed as
// key=value lines in UTF-8; see tests/e2e/README.md for the commands.
#include <windows.h>

#include <string>

#include "driver_commands.h"
#include "text_io.h"

namespace {

struct Command {
  const wchar_t* name;
  int (*run)(const qmdriver::Args&);
};

constexpr Command kCommands[] = {
    {L"wait-window", qmdriver::WaitWindow}, {L"dump", qmdriver::Dump},
    {L"click", qmdriver::Click},            {L"wait-box", qmdriver::WaitBox},
    {L"press-box", qmdriver::PressBox},     {L"wait-gone", qmdriver::WaitGone},
    {L"list", qmdriver::ListWindows},       {L"system-metric", qmdriver::SystemMetric},
    {L"watch", qmdriver::Watch},            {L"code-page", qmdriver::CodePage},
    {L"wait-button", qmdriver::WaitButton}, {L"type", qmdriver::Type},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2) {
    qmdriver::Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
      if (std::wstring(argv[1]) == command.name) return command.run(args);
    }
  }
  qmdriver::PrintError(
      "usage: qmdriver wait-window|dump|click|wait-button|wait-box|press-box|wait-gone|list|system-metric|watch|"
      "code-page ...");
  return qmdriver::kExitUsage;
}
