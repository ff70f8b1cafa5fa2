#include "support/delete_refusals.h"

#include "platform/files.h"

namespace qmtest {
namespace {

struct Refusals {
  bool (*below)(const std::string&) = nullptr;
  std::function<bool(const std::string&)> refuse;
};

Refusals& TheRefusals() {
  static Refusals refusals;
  return refusals;
}

bool DeleteUnlessRefused(const std::string& path) {
  const Refusals& refusals = TheRefusals();
  if (refusals.refuse && refusals.refuse(path)) return false;
  return refusals.below(path);
}

}  // namespace

void SetDeleteRefusal(std::function<bool(const std::string&)> refuse) { TheRefusals().refuse = std::move(refuse); }

void EnforceDeleteRefusals() {
  TheRefusals() = Refusals{Files().deleteFile, nullptr};
  Files().deleteFile = DeleteUnlessRefused;
}

}  // namespace qmtest
