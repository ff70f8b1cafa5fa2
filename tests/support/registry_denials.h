// Missing rights in the registry, for the tests that need them. A key denied
// for opening can be neither opened nor created, and no key can be created
// below it; a key denied for writing opens, but refuses every write. Paths
// match as the registry matches them, without regard to ASCII case. The
// denials are a layer over Registry(): the memory registry itself holds
// whatever the tests give it.
#pragma once

#include <string>

#include "platform/registry_ops.h"

namespace qmtest {

void DenyOpen(RegRoot root, const std::string& path);
void DenyWrite(RegRoot root, const std::string& path);
void LiftDenials();

// No denial; puts the layer into Registry(), over the entries in force.
void EnforceRegistryDenials();

}  // namespace qmtest
