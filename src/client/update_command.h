// The Update command: the version check over the prepared target, with one
// fallback to the update server on port 80, then the download when due.
#pragma once

#include <cstdint>
#include <functional>

#include "client/package_verifier.h"
#include "context/front_end.h"
#include "context/update_context.h"

// What runs inside the connection handler once the download has ended, with
// its outcome: the installation, or the message of a failed download.
using AfterDownload = std::function<void(Download)>;

// How far the command goes once the version check has found an update due.
enum class CommandReach : uint8_t {
  kThroughInstallation,  // on to the download and the installation (Update)
  kVersionCheckOnly,     // no further: the update is left due (Phase 2), nothing downloaded
};

// Runs the command on the prepared socket. Errors of the download's
// activation are not caught here: they leave the command as they are raised.
void RunUpdateCommand(UpdateContext& context, FrontEnd& frontEnd, const AfterDownload& afterDownload,
                      CommandReach reach);

// The network error, then the main window closes.
void TellNetworkError(FrontEnd& frontEnd);
