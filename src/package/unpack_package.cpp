// The help group's passes keep the main window's picture fresh, and every
// written entry lets the driver take what is pending.
#include "package/unpack_package.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "package/package_walker.h"

namespace {

class TempFolderVisitor : public PackageVisitor {
 public:
  TempFolderVisitor(TempCopies& copies, StepObserver& observer) : copies_(copies), observer_(observer) {}

  void BeforeGroupPass(int group) override {
    if (group == 1) observer_.RefreshPicture();  // the help group keeps the picture fresh
  }

  bool TakesPieces() const override { return true; }
  bool BeginContent(const PackageEntry& entry) override { return copies_.Begin(AnsiString(entry.name)); }
  bool AddContent(std::string_view piece) override { return copies_.Add(piece); }
  bool EndContent(const PackageEntry&) override { return copies_.End(); }

  void OnEntry(const PackageEntry& entry) override {
    if (!entry.EmptySlot()) observer_.StillWorking();
  }

 private:
  TempCopies& copies_;
  StepObserver& observer_;
};

}  // namespace

bool UnpackPackage(UpdateContext& context, StepObserver& observer, TempCopies& copies) {
  // The view of the package's file: its pages come from the file as the
  // walk reaches them and may go again behind it.
  const std::string_view package = context.Package ? context.Package->Bytes() : std::string_view();
  observer.Entering(UpdateStage::kDecoding);

  TempFolderVisitor visitor(copies, observer);
  GroupListRefs lists{context.groups.HelpFiles.AppendableNames(), context.groups.SampleFiles.AppendableNames(),
                   context.groups.ImageFiles.AppendableNames()};
  PackageWalkResult result;
  try {
    result = WalkPackage(package, context.startup.LegacyOs, lists, visitor,
                         FolderLengths{copies.Folder().size(), context.startup.InstallDir.size()});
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
