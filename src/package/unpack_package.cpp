// The decoder of the progress window: every entry of the downloaded package
// becomes a file in TempDir, written piece by piece as it is decoded and held
// open until it is installed, and the group list files extend the group lists
// with the names their decoded bytes list. A package that is damaged, names a
// file Windows would not take, or whose entries cannot all be written whole
// leaves nothing of itself behind.
#include <new>
#include <stdexcept>
#include <vector>

#include "package/package_walker.h"
#include "package/temp_copies.h"
#include "package/unit2.h"
#include "platform/app.h"
#include "platform/memory_stream.h"
#include "shell/run_state.h"
#include "shell/unit1.h"
#include "texts.h"

namespace {

class TempFolderVisitor : public PackageVisitor {
 public:
  explicit TempFolderVisitor(TempCopies& copies) : copies_(copies) {}

  void BeforeGroupPass(int group) override {
    if (group == 1) Form1->Image1->Refresh();  // the help group keeps the picture fresh
  }

  bool TakesPieces() const override { return true; }
  bool BeginContent(const PackageEntry& entry) override { return copies_.Begin(AnsiString(entry.name)); }
  bool AddContent(std::string_view piece) override { return copies_.Add(piece); }
  bool EndContent(const PackageEntry&) override { return copies_.End(); }

  void OnEntry(const PackageEntry& entry) override {
    if (!entry.EmptySlot()) Application->ProcessMessages();
  }

 private:
  TempCopies& copies_;
};

}  // namespace

bool TForm2::UnpackPackage(TempCopies& copies) {
  std::string_view package;
  if (PackageStream) {
    PackageStream->SetPosition(0);
    package = std::string_view(reinterpret_cast<const char*>(PackageStream->Memory()), PackageStream->Size());
  }
  Form1->Label1->SetCaption(kPleaseWait);

  TempFolderVisitor visitor(copies);
  GroupLists lists{HelpFiles.AppendableNames(), SampleFiles.AppendableNames(), ImageFiles.AppendableNames()};
  PackageWalkResult result;
  try {
    result = WalkPackage(package, LegacyOs, lists, visitor, FolderLengths{copies.Folder().size(), InstallDir.size()});
  } catch (const std::bad_alloc&) {
    // Whatever runs out of memory on the way, the package cannot be installed.
    result.status = PackageWalkStatus::kTooLarge;
  } catch (const std::length_error&) {
    result.status = PackageWalkStatus::kTooLarge;
  }

  if (result.status != PackageWalkStatus::kComplete) {
    copies.ReleaseAll();
    return false;
  }
  return true;
}
