// A test fixture that runs the updater's entry on the POSIX backend: the
// registry seeded from .reg text, the headless window system, recorded
// processes and pauses.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "context/update_context.h"
#include "frontends/windows/unit1.h"
#include "frontends/windows/unit2.h"
#include "frontends/windows/window_program.h"
#include "platform/posix/headless_ui.h"
#include "platform/posix/memory_registry.h"
#include "platform/registry_ops.h"

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Applies a fixture file of tests/fixtures, then REGEDIT4 lines given inline.
  void LoadRegFixture(const std::string& fileName);
  void ApplyReg(const std::string& lines);

  // Entry up to the message loop; false when the program ended at entry.
  bool Start();
  int exitCode = 0;

  posix::HeadlessUi& ui();
  posix::MemoryRegistry& registry();
  // A text value as stored (without its terminating zero), or "<missing>".
  std::string StoredText(RegRoot root, const std::string& key, const std::string& name);
  // The captions and texts of the boxes shown, as "caption|text".
  std::vector<std::string> BoxesShown();
};

// The context of the updater the test started.
inline UpdateContext& Ctx() { return RunningContext(); }

// REGEDIT4 header for inline snippets.
inline const std::string kRegHeader = "REGEDIT4\r\n\r\n";
