// A file the program cannot delete, as one held open by a running program:
// a layer over Files().deleteFile that the installation tests steer.
#pragma once

#include <functional>
#include <string>

namespace qmtest {

// Consulted by each delete, with the Windows path as given; returning true
// makes that delete fail. Empty: every delete goes through.
void SetDeleteRefusal(std::function<bool(const std::string& windowsPath)> refuse);

// No refusal; puts the layer into Files(), over the entry in force.
void EnforceDeleteRefusals();

}  // namespace qmtest
