// libFuzzer target over the gathering of a reply as the network hands it
// over: the input is cut into pieces, each arriving after a delay, and the
// real stream and gathering read them through a socket table of this file,
// on a clock of this file. Whatever the pieces, the gathering keeps the bytes
// in order, reads at most a receive block at a time, stops as soon as the
// reply is whole for its exchange (or at the close, the silence, the full
// room), and never takes longer than twice the wait. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/reply_gathering.h"
#include "client/reply_head.h"
#include "client/request_framing.h"
#include "client/version_reply.h"
#include "platform/socket.h"
#include "platform/socket_ops.h"
#include "platform/system.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr uint32_t kWaitMs = 1000;
constexpr uint32_t kDelayUnitMs = 25;  // a delay byte of 40 or more outlasts the wait

// One piece of the reply: its bytes become readable delayMs after the
// previous piece was.
struct Piece {
  uint32_t delayMs;
  std::string bytes;
};

// The peer as the fake socket table sees it.
struct Peer {
  std::vector<Piece> pieces;
  size_t piece = 0;         // the piece being read
  size_t offset = 0;        // within it
  uint64_t now = 0;         // the clock
  uint64_t readableAt = 0;  // when the current piece arrives
  bool arrived = false;
  size_t largestRead = 0;
  std::vector<size_t> readEnds;  // bytes handed over after each read
  size_t delivered = 0;
};

Peer* thePeer = nullptr;
SocketHandle* const kHandle = reinterpret_cast<SocketHandle*>(0x1000);

// Readable once the piece has arrived, or at the close after the last one.
int WaitReadable(SocketHandle*, uint32_t ms) {
  Peer& peer = *thePeer;
  if (peer.arrived || peer.piece == peer.pieces.size()) return 1;
  if (peer.readableAt > peer.now + ms) {
    peer.now += ms;
    return 0;
  }
  peer.now = peer.readableAt;
  peer.arrived = true;
  return 1;
}

int Receive(SocketHandle*, char* buffer, size_t size, std::string*) {
  Peer& peer = *thePeer;
  peer.largestRead = std::max(peer.largestRead, size);
  if (peer.piece == peer.pieces.size()) return 0;  // closed
  const std::string& bytes = peer.pieces[peer.piece].bytes;
  const size_t n = std::min(size, bytes.size() - peer.offset);
  bytes.copy(buffer, n, peer.offset);
  peer.offset += n;
  peer.delivered += n;
  peer.readEnds.push_back(peer.delivered);
  if (peer.offset == bytes.size()) {
    peer.offset = 0;
    peer.arrived = false;
    if (++peer.piece < peer.pieces.size()) peer.readableAt = peer.now + peer.pieces[peer.piece].delayMs;
  }
  return static_cast<int>(n);
}

SocketHandle* Connect(uint32_t, uint16_t, std::string*) { return kHandle; }
bool Send(SocketHandle*, const char*, size_t, std::string*) { return true; }
void Close(SocketHandle*) {}
bool HostByName(const std::string&, uint32_t* address) {
  *address = 0x0100007F;
  return true;
}
uint32_t InetAddr(const std::string&) { return 0x0100007F; }
bool HostByAddr(uint32_t address, uint32_t* first) {
  *first = address;
  return true;
}
std::string InetNtoa(uint32_t) { return "127.0.0.1"; }
uint64_t TickCount() { return thePeer->now; }

// Pieces from the input: a delay byte, a length byte (1 to 256 bytes; the
// last piece takes what is left), then the bytes.
std::vector<Piece> Cut(std::string_view input) {
  std::vector<Piece> pieces;
  while (input.size() >= 2) {
    const uint32_t delay = static_cast<uint8_t>(input[0]) * kDelayUnitMs;
    const size_t length = std::min<size_t>(static_cast<uint8_t>(input[1]) + 1u, input.size() - 2);
    pieces.push_back({delay, std::string(input.substr(2, length))});
    input.remove_prefix(2 + length);
  }
  return pieces;
}

// Gathers the pieces over a connection of the real socket objects.
int Gather(Peer& peer, std::vector<char>& block, const ReplyComplete& complete) {
  thePeer = &peer;
  if (!peer.pieces.empty()) peer.readableAt = peer.pieces[0].delayMs;
  TClientSocket socket(nullptr);
  socket.ClientType = TClientType::Blocking;
  socket.Address = "127.0.0.1";
  socket.Port = 80;
  int gathered = -1;
  socket.OnConnect = [&](TObject*, TCustomWinSocket* connection) {
    TWinSocketStream stream(connection, kWaitMs);
    gathered = GatherReply(stream, block.data(), static_cast<int>(block.size()), kWaitMs, complete);
  };
  socket.SetActive(true);
  socket.SetActive(false);
  return gathered;
}

}  // namespace

SocketOps& Sockets() {
  static SocketOps ops{HostByName, InetAddr, HostByAddr, InetNtoa, Connect, Send, WaitReadable, Receive, Close};
  return ops;
}

SystemOps& System() {
  static SystemOps ops{nullptr, nullptr, nullptr, nullptr, TickCount, nullptr, nullptr, nullptr};
  return ops;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int exchange = data[0] % 3;  // the package reply, the version reply unsigned or signed
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  Peer peer;
  peer.pieces = Cut(input);
  std::string sent;
  for (const Piece& piece : peer.pieces) sent += piece.bytes;

  const ReplyComplete complete =
      exchange == 0 ? ReplyComplete(PackageFirstBlockComplete)
                    : ReplyComplete([signedReply = exchange == 2](const char* bytes, int n) {
                        return VersionReplyComplete(bytes, n, signedReply);
                      });
  const int room = exchange == 0 ? kReplyHeadRoom + kReceiveBlockSize : kVersionReplyRoom;
  std::vector<char> block(static_cast<size_t>(room));
  const int gathered = Gather(peer, block, complete);

  Check(gathered >= 0 && gathered <= room);
  Check(sent.compare(0, static_cast<size_t>(gathered), block.data(), static_cast<size_t>(gathered)) == 0);
  Check(peer.largestRead <= static_cast<size_t>(kReceiveBlockSize));
  Check(peer.now <= 2 * kWaitMs);
  // It ends for a reason: the reply is whole, the room is full, the peer
  // closed or kept silent too long; never while bytes that arrived in time
  // and could still fit are left unread after an incomplete reply.
  const bool whole = gathered > 0 && complete(block.data(), gathered);
  const bool full = gathered == room;
  const bool closed = peer.piece == peer.pieces.size();
  const bool silent = peer.piece < peer.pieces.size() && !peer.arrived;
  Check(whole || full || closed || silent || peer.now >= 2 * kWaitMs);
  // It stopped at the first read that made the reply whole: what the reads
  // before it had gathered was not.
  Check(peer.delivered == static_cast<size_t>(gathered));
  for (size_t i = 0; i + 1 < peer.readEnds.size(); ++i) {
    Check(!complete(block.data(), static_cast<int>(peer.readEnds[i])));
  }
  return 0;
}
