// The two exchanges that run inside the socket's connect handler: the
// version check, and the download of the package it found due.
#pragma once

#include "client/package_sink.h"
#include "client/package_verifier.h"
#include "context/front_end.h"
#include "context/update_context.h"
#include "platform/socket.h"

// Answers the reply itself (up to date, refused, server fault); sets Phase
// to 2 when an update is due.
void RunVersionCheck(UpdateContext& context, FrontEnd& frontEnd, TCustomWinSocket* socket);

// The download of the update: the package into PackageStream, checked
// against the accepted statement where the maker signs; then the closing
// steps, which leave the main window shown with no command offered.
Download RunPackageDownload(UpdateContext& context, FrontEnd& frontEnd, TCustomWinSocket* socket);
