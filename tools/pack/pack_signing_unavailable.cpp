// keygen and reply in the Windows build of the tool: signing needs OpenSSL,
// which only the Linux build carries.
#include "pack_commands.h"

namespace {
[[noreturn]] void Unavailable(const char* command) {
  throw PackError(std::string(command) +
                  " needs the Linux build of quillmoor-pack: signing uses OpenSSL, which this build does not carry");
}
}  // namespace

int RunKeygen(const SigningOptions&) { Unavailable("keygen"); }
int RunReply(const SigningOptions&) { Unavailable("reply"); }
int RunRollout(const RolloutOptions&) { Unavailable("rollout"); }
int RunStats(const StatsOptions&) {
  throw PackError("stats needs the Linux build of quillmoor-pack, which carries zlib and runs gnuplot");
}
