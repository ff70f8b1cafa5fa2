// The two exchanges that run inside the socket's connect handler.
#pragma once

#include "platform/socket.h"

class TForm1;

void RunVersionCheck(TCustomWinSocket* socket);
void RunPackageDownload(TForm1& form, TObject* sender, TCustomWinSocket* socket);
