// A package handed to the installation as the download hands it over: a
// file of its own, held and mapped. The file lies on drive P:, a folder of
// the tests' own, outside the machine's TEMP and installation, so that
// what a test finds there is the updater's alone.
#pragma once

#include <memory>
#include <string>

#include "context/held_package.h"

namespace qmtest {

// nullptr when the file cannot be written or mapped.
std::unique_ptr<HeldPackage> HeldPackageOf(const std::string& bytes);

}  // namespace qmtest
