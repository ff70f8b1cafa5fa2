#include "shell/run_state.h"

#include "platform/memory_stream.h"
#include "platform/socket.h"

AnsiString TempDir;
AnsiString InstallDir;
AnsiString QueryString;
AnsiString DownloadPath;
AnsiString InstalledVersion;
AnsiString LatestVersion;
int32_t VersionRegistered = 0;
bool Win9xFamily = false;
bool LegacyOs = false;
bool Wow64Node = false;
bool UpdateDone = false;
AnsiString ProductCode;
int32_t Phase = 0;
bool DownloadOk = false;
int32_t BytesReceived = 0;
int32_t ProgressPercent = 0;
int32_t CacheMaxSize = 0;
bool PackageSigned = false;
PackageClaim SignedPackage;
uint32_t StatementSerial = 0;
AnsiString AcceptedStatement;
TGroupList HelpFiles;
TGroupList SampleFiles;
TGroupList ImageFiles;
TClientSocket* ClientSocket = nullptr;
TWinSocketStream* SocketStream = nullptr;
TMemoryStream* PackageStream = nullptr;
TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

void ResetRunState() {
  TempDir.clear();
  InstallDir.clear();
  QueryString.clear();
  DownloadPath.clear();
  InstalledVersion.clear();
  LatestVersion.clear();
  VersionRegistered = 0;
  Win9xFamily = LegacyOs = Wow64Node = UpdateDone = false;
  ProductCode.clear();
  Phase = 0;
  DownloadOk = false;
  BytesReceived = ProgressPercent = CacheMaxSize = 0;
  PackageSigned = false;
  SignedPackage = PackageClaim{};
  StatementSerial = 0;
  AcceptedStatement.clear();
  HelpFiles.Clear();
  SampleFiles.Clear();
  ImageFiles.Clear();
  ClientSocket = nullptr;  // owned by the main window
  delete SocketStream;
  SocketStream = nullptr;
  delete PackageStream;  // a failed download leaves it to program end
  PackageStream = nullptr;
  Form1 = nullptr;
  Form2 = nullptr;
}

void SeedGroupLists() {
  HelpFiles.Seed(kHelpListName);
  SampleFiles.Seed(kSamplesListName);
  ImageFiles.Seed(kImagesListName);
}
