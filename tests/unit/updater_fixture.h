// The unit tests' fixture under its former name, for tests written against
// it: new tests use qmtest::MachineTest (support/machine_test.h), or
// qmtest::UpdateTest where the product is installed on drive C:.
// To be removed once no test uses it.
#pragma once

#include <string>

#include "frontends/windows/unit1.h"
#include "frontends/windows/unit2.h"
#include "frontends/windows/window_program.h"
#include "support/legacy_posix_names.h"
#include "support/machine_test.h"

using UpdaterTest = qmtest::MachineTest;

// The context of the updater started with its windows; in a fixture, Ctx().
inline UpdateContext& Ctx() { return RunningContext(); }

// REGEDIT4 header for inline snippets.
inline const std::string kRegHeader = "REGEDIT4\r\n\r\n";
