// The integration tests' fixture: the one fixture of all the tests
// (support/machine_test.h), kept under this name for tests written against it.
#pragma once

#include "support/machine_test.h"
