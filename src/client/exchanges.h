// The two exchanges with the update server, each run over a connection that
// was opened for it: the version check, and the download of the package it
// found due. Each returns what came of it; the engine decides what follows.
#pragma once

#include <cstdint>

#include "client/package_sink.h"
#include "client/package_verifier.h"
#include "context/step_observer.h"
#include "context/update_context.h"
#include "platform/socket.h"

// What the version check's reply said.
enum class VersionAnswer : uint8_t {
  kUpToDate,             // the installed version is the latest
  kRefusedNotInstalled,  // the server refuses: the installation is not registered
  kAlreadyInstalled,     // the server refuses: installed already
  kServerFault,          // a reply without "ret=", an unusable version, a statement refused
  kUpdateDue,            // the release in context.release is to be downloaded
  kProxySignInRequired,  // the proxy asked for sign-in (407) and answered nothing else
  kNoAnswer,             // no connection could be made
};

// Posts the installation's identifier and version and reads the reply; an
// accepted reply fills context.release. Raises for a status that is no
// number, which counts as a failed attempt. The connection is closed on
// every way out that returns.
VersionAnswer RunVersionCheck(UpdateContext& context, TCustomWinSocket* socket);

// The download of the accepted release's package into sink, checked against
// the accepted statement where the maker signs; where the sink kept the
// package's first bytes from an earlier attempt, the rest of it. The
// connection is closed on every way out.
Download RunPackageDownload(UpdateContext& context, StepObserver& observer, TCustomWinSocket* socket,
                            PackageSink& sink);
