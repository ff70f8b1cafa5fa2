// The first bytes of a reply, gathered from as many reads as it takes.
//
// Proxies relay a reply in pieces (the status line, each header line and the
// body with writes of their own), slow links and segment boundaries cut it
// anywhere, so what one read returns says nothing about what the server sent.
// The exchanges therefore read on until the reply is whole for their purpose,
// the peer closes, the wait runs out or the room for it is full.
#pragma once

#include <functional>

#include "platform/socket.h"

// Room for a reply's head ahead of its body. Proxies and security gateways
// add headers of their own (some corporate ones several kilobytes, a chain
// of them more), and a head that does not fit loses the reply: its markers or
// the end of its head never arrive. 16 KiB leaves room for four times the
// 4 KB that one such gateway was seen to add.
inline constexpr int kReplyHeadRoom = 16 * 1024;

// True when the bytes gathered so far are all the exchange needs.
using ReplyComplete = std::function<bool(const char* bytes, int size)>;

// Reads into block[0, capacity) until complete() says so, the peer closes,
// no data comes within waitMs, or the block is full. Each read takes at most
// one receive block. The first wait and read are those of a single-read
// exchange; every later read waits up to waitMs as well, within a bound of
// twice waitMs for the whole gathering, so that a peer trickling one byte at
// a time cannot hold the program for hours.
// Returns the bytes gathered; the rest of the block is left as it was.
// Receive errors leave as the stream raises them.
int GatherReply(TWinSocketStream& stream, char* block, int capacity, uint32_t waitMs,
                const ReplyComplete& complete);
