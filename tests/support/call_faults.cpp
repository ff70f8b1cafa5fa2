#include "support/call_faults.h"

#include <unistd.h>

#include <algorithm>
#include <type_traits>

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/registry_ops.h"
#include "platform/socket_ops.h"

namespace qmtest {
namespace {

// Whether a call can change the machine.
enum class Effect : uint8_t { kReads, kWrites, kWritesWhenCreating };

// How a call fails when the plan says so.
enum class Failure : uint8_t {
  kResult,     // returns the platform's failure without being made
  kAfterCall,  // is made, then reports failure: a close still closes, a finish still frees
  kNone,       // cannot fail
  kNoCreate,   // a create-open opens only what exists, as on a full registry
};

struct Faults {
  CallFaultPlan plan;
  bool injected = false;
  long counted = 0;
  bool failing = false;
  std::string faulted;
  // The entries below the counting ones.
  FileOps files{};
  RegistryOps registry{};
  SocketOps sockets{};
  CryptoOps crypto{};
};

Faults& TheFaults() {
  static Faults faults;
  return faults;
}

template <typename Table>
struct TableOf;
template <>
struct TableOf<FileOps> {
  static constexpr OpsTable kBit = kFileOps;
  static FileOps& Below() { return TheFaults().files; }
};
template <>
struct TableOf<RegistryOps> {
  static constexpr OpsTable kBit = kRegistryOps;
  static RegistryOps& Below() { return TheFaults().registry; }
};
template <>
struct TableOf<SocketOps> {
  static constexpr OpsTable kBit = kSocketOps;
  static SocketOps& Below() { return TheFaults().sockets; }
};
template <>
struct TableOf<CryptoOps> {
  static constexpr OpsTable kBit = kCryptoOps;
  static CryptoOps& Below() { return TheFaults().crypto; }
};

// Counts the call; true when it is to fail. A process that is to stop at it
// ends here, before the call is made.
bool TakeCall(const char* name, bool writes, bool canFail) {
  Faults& faults = TheFaults();
  const CallFaultPlan& plan = faults.plan;
  const bool stops = plan.what == AtNthCall::kStopProcess;
  if ((plan.writesOnly && !writes) || (!canFail && !stops)) return false;
  if (++faults.counted == plan.nth) {
    faults.faulted = name;
    if (stops) _exit(0);
    if (plan.what == AtNthCall::kFail) return true;
    faults.failing = true;
  }
  return faults.failing;
}

void AfterCall(OpsTable table, bool writes) {
  const CallFaultPlan& plan = TheFaults().plan;
  if (writes && plan.afterWrite) plan.afterWrite(table);
}

template <typename R>
R FailureResult() {
  if constexpr (std::is_same_v<R, bool>) return false;
  else if constexpr (std::is_pointer_v<R>) return nullptr;
  else if constexpr (std::is_same_v<R, int>) return -1;
  else if constexpr (std::is_same_v<R, uint32_t>) return INADDR_NONE_VALUE;
  else if constexpr (std::is_same_v<R, NameKind>) return NameKind::kUnknown;
  else return R();
}

// A socket call's error text is what a user may be shown.
void SayWhy(std::string* error) {
  if (error) *error = "injected failure (" + TheFaults().faulted + ")";
}
template <typename Other>
void SayWhy(const Other&) {}

bool Creates(RegRoot, const std::string&, RegAccess, bool create) { return create; }

RegKey* OpenWithoutCreating(RegKey* (*open)(RegRoot, const std::string&, RegAccess, bool), RegRoot root,
                            const std::string& path, RegAccess access, bool create) {
  return TheFaults().plan.what == AtNthCall::kFailFromThenOn ? open(root, path, access, false) : nullptr;
}

template <size_t N>
struct EntryName {
  constexpr EntryName(const char (&text)[N]) { std::copy_n(text, N, this->text); }
  char text[N];
};

// The counting entry in place of a table's entry.
template <auto kMember, EntryName Name, Effect kEffect = Effect::kReads, Failure kFailure = Failure::kResult>
struct Counted {
  template <typename Table, typename R, typename... A>
  static auto Make(R (*Table::*)(A...)) -> R (*)(A...) {
    return [](A... args) -> R {
      bool writes = kEffect == Effect::kWrites;
      if constexpr (kEffect == Effect::kWritesWhenCreating) writes = Creates(args...);
      const auto below = TableOf<Table>::Below().*kMember;
      if (TakeCall(Name.text, writes, kFailure != Failure::kNone)) {
        if constexpr (kFailure == Failure::kNoCreate) {
          return OpenWithoutCreating(below, args...);
        } else if constexpr (kFailure == Failure::kAfterCall) {
          below(args...);
          return FailureResult<R>();
        } else {
          if constexpr (std::is_same_v<Table, SocketOps>) (SayWhy(args), ...);
          return FailureResult<R>();
        }
      }
      if constexpr (std::is_void_v<R>) {
        below(args...);
        AfterCall(TableOf<Table>::kBit, writes);
      } else {
        R result = below(args...);
        AfterCall(TableOf<Table>::kBit, writes);
        return result;
      }
    };
  }
  static auto Entry() { return Make(kMember); }
};

void CountFileCalls(FileOps& f) {
  constexpr Effect W = Effect::kWrites;
  f.deleteFile = Counted<&FileOps::deleteFile, "files.deleteFile">::Entry();
  f.fileExists = Counted<&FileOps::fileExists, "files.fileExists">::Entry();
  f.setAttributes = Counted<&FileOps::setAttributes, "files.setAttributes">::Entry();
  f.isReadOnly = Counted<&FileOps::isReadOnly, "files.isReadOnly">::Entry();
  f.getCurrentDir = Counted<&FileOps::getCurrentDir, "files.getCurrentDir", Effect::kReads, Failure::kNone>::Entry();
  f.setCurrentDir = Counted<&FileOps::setCurrentDir, "files.setCurrentDir">::Entry();
  f.fileSize = Counted<&FileOps::fileSize, "files.fileSize">::Entry();
  f.folderExists = Counted<&FileOps::folderExists, "files.folderExists">::Entry();
  f.createFolder = Counted<&FileOps::createFolder, "files.createFolder", W>::Entry();
  f.freeBytes = Counted<&FileOps::freeBytes, "files.freeBytes">::Entry();
  // A rename takes no room; nor does a name given through a handle.
  f.moveNoReplace = Counted<&FileOps::moveNoReplace, "files.moveNoReplace">::Entry();
  f.nameKind = Counted<&FileOps::nameKind, "files.nameKind">::Entry();
  f.removeName = Counted<&FileOps::removeName, "files.removeName">::Entry();
  f.listNames = Counted<&FileOps::listNames, "files.listNames">::Entry();
  f.holdFolder = Counted<&FileOps::holdFolder, "files.holdFolder">::Entry();
  f.createPrivateFolder = Counted<&FileOps::createPrivateFolder, "files.createPrivateFolder", W>::Entry();
  f.releaseFolder = Counted<&FileOps::releaseFolder, "files.releaseFolder", Effect::kReads, Failure::kAfterCall>::Entry();
  f.createNew = Counted<&FileOps::createNew, "files.createNew", W>::Entry();
  f.openPlainFile = Counted<&FileOps::openPlainFile, "files.openPlainFile">::Entry();
  f.openForAppending = Counted<&FileOps::openForAppending, "files.openForAppending", W>::Entry();
  f.appendToFile = Counted<&FileOps::appendToFile, "files.appendToFile", W>::Entry();
  f.readFromFile = Counted<&FileOps::readFromFile, "files.readFromFile">::Entry();
  f.truncateFile = Counted<&FileOps::truncateFile, "files.truncateFile">::Entry();
  f.flushFile = Counted<&FileOps::flushFile, "files.flushFile">::Entry();
  f.nameHeldFile = Counted<&FileOps::nameHeldFile, "files.nameHeldFile">::Entry();
  f.closeFile = Counted<&FileOps::closeFile, "files.closeFile", Effect::kReads, Failure::kAfterCall>::Entry();
  f.deleteHeldFile = Counted<&FileOps::deleteHeldFile, "files.deleteHeldFile", Effect::kReads, Failure::kAfterCall>::Entry();
  // A view that cannot be made: no room in the address space.
  f.mapFile = Counted<&FileOps::mapFile, "files.mapFile">::Entry();
  f.unmapFile = Counted<&FileOps::unmapFile, "files.unmapFile", Effect::kReads, Failure::kAfterCall>::Entry();
}

void CountRegistryCalls(RegistryOps& r) {
  r.open = Counted<&RegistryOps::open, "registry.open", Effect::kWritesWhenCreating, Failure::kNoCreate>::Entry();
  r.close = Counted<&RegistryOps::close, "registry.close", Effect::kReads, Failure::kNone>::Entry();
  r.query = Counted<&RegistryOps::query, "registry.query">::Entry();
  r.set = Counted<&RegistryOps::set, "registry.set", Effect::kWrites>::Entry();
}

void CountSocketCalls(SocketOps& s) {
  s.hostByName = Counted<&SocketOps::hostByName, "sockets.hostByName">::Entry();
  s.inetAddr = Counted<&SocketOps::inetAddr, "sockets.inetAddr">::Entry();
  s.hostByAddr = Counted<&SocketOps::hostByAddr, "sockets.hostByAddr">::Entry();
  s.inetNtoa = Counted<&SocketOps::inetNtoa, "sockets.inetNtoa", Effect::kReads, Failure::kNone>::Entry();
  s.connect = Counted<&SocketOps::connect, "sockets.connect">::Entry();
  s.send = Counted<&SocketOps::send, "sockets.send">::Entry();
  s.waitReadable = Counted<&SocketOps::waitReadable, "sockets.waitReadable">::Entry();
  s.receive = Counted<&SocketOps::receive, "sockets.receive">::Entry();
  s.close = Counted<&SocketOps::close, "sockets.close", Effect::kReads, Failure::kNone>::Entry();
}

void CountCryptoCalls(CryptoOps& c) {
  // What the system has is no call that fails.
  c.hasSha256 = Counted<&CryptoOps::hasSha256, "crypto.hasSha256", Effect::kReads, Failure::kNone>::Entry();
  c.beginDigest = Counted<&CryptoOps::beginDigest, "crypto.beginDigest">::Entry();
  c.addToDigest = Counted<&CryptoOps::addToDigest, "crypto.addToDigest">::Entry();
  c.finishDigest = Counted<&CryptoOps::finishDigest, "crypto.finishDigest", Effect::kReads, Failure::kAfterCall>::Entry();
  c.discardDigest = Counted<&CryptoOps::discardDigest, "crypto.discardDigest", Effect::kReads, Failure::kNone>::Entry();
  c.verifySignature = Counted<&CryptoOps::verifySignature, "crypto.verifySignature">::Entry();
}

}  // namespace

void InjectCallFaults(CallFaultPlan plan) {
  RemoveCallFaults();
  Faults& faults = TheFaults();
  faults.plan = std::move(plan);
  faults.injected = true;
  faults.files = Files();
  faults.registry = Registry();
  faults.sockets = Sockets();
  faults.crypto = Crypto();
  const unsigned tables = faults.plan.tables;
  if (tables & kFileOps) CountFileCalls(Files());
  if (tables & kRegistryOps) CountRegistryCalls(Registry());
  if (tables & kSocketOps) CountSocketCalls(Sockets());
  if (tables & kCryptoOps) CountCryptoCalls(Crypto());
}

void RemoveCallFaults() {
  Faults& faults = TheFaults();
  if (faults.injected) {
    const unsigned tables = faults.plan.tables;
    if (tables & kFileOps) Files() = faults.files;
    if (tables & kRegistryOps) Registry() = faults.registry;
    if (tables & kSocketOps) Sockets() = faults.sockets;
    if (tables & kCryptoOps) Crypto() = faults.crypto;
  }
  faults = Faults{};
}

long CountedCalls() { return TheFaults().counted; }
const std::string& FaultedCall() { return TheFaults().faulted; }

}  // namespace qmtest
