// TCP over the host's sockets (IPv4 only), behind Sockets().
//
// Name lookups follow the platform's resolver rules: an empty name stands for
// this computer (as the Windows resolver takes it), a dotted text resolves to
// itself. A write to a connection the peer has closed reports an error and
// never raises SIGPIPE.
#pragma once

namespace fake_windows {

// Puts the default entries back into Sockets() after a test patched them.
void RestoreSocketOps();

}  // namespace fake_windows
