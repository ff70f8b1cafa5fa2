// The help group's passes keep the main window's picture fresh, and every
// written entry lets the front end take what is pending.
#include "package/unpack_package.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "package/package_walker.h"
#include "platform/memory_stream.h"
#include "texts.h"

namespace {

class TempFolderVisitor : public PackageVisitor {
 public:
  TempFolderVisitor(TempCopies& copies, FrontEnd& frontEnd) : copies_(copies), frontEnd_(frontEnd) {}

  void BeforeGroupPass(int group) override {
    if (group == 1) frontEnd_.RefreshPicture();  // the help group keeps the picture fresh
  }

  bool TakesPieces() const override { return true; }
  bool BeginContent(const PackageEntry& entry) override { return copies_.Begin(AnsiString(entry.name)); }
  bool AddContent(std::string_view piece) override { return copies_.Add(piece); }
  bool EndContent(const PackageEntry&) override { return copies_.End(); }

  void OnEntry(const PackageEntry& entry) override {
    if (!entry.EmptySlot()) frontEnd_.PumpMessages();
  }

 private:
  TempCopies& copies_;
  FrontEnd& frontEnd_;
};

}  // namespace

bool UnpackPackage(UpdateContext& context, FrontEnd& frontEnd, TempCopies& copies) {
  std::string_view package;
  if (context.PackageStream) {
    context.PackageStream->SetPosition(0);
    package = std::string_view(reinterpret_cast<const char*>(context.PackageStream->Memory()),
                               context.PackageStream->Size());
  }
  frontEnd.ShowStatus(kPleaseWait, Repaint::kWhenNext);

  TempFolderVisitor visitor(copies, frontEnd);
  GroupLists lists{context.HelpFiles.AppendableNames(), context.SampleFiles.AppendableNames(),
                   context.ImageFiles.AppendableNames()};
  PackageWalkResult result;
  try {
    result = WalkPackage(package, context.LegacyOs, lists, visitor,
                         FolderLengths{copies.Folder().size(), context.InstallDir.size()});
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
