// The tests' stand-in for missing rights in the registry: a layer over the
// registry's table, which the memory registry below it knows nothing of.
#include <gtest/gtest.h>

#include "fake_windows/memory_registry.h"
#include "support/machine_reset.h"
#include "support/registry_denials.h"

namespace {

using fake_windows::RegSz;
using fake_windows::TheMemoryRegistry;

class RegistryDenials : public ::testing::Test {
 protected:
  void SetUp() override { qmtest::ResetMachine(); }
  void TearDown() override { qmtest::ResetMachine(); }
};

TEST_F(RegistryDenials, StandInForMissingRights) {
  TheMemoryRegistry().SetValue(RegRoot::LocalMachine, "Locked", "v", RegSz("1"));
  qmtest::DenyOpen(RegRoot::LocalMachine, "locked");
  qmtest::DenyOpen(RegRoot::LocalMachine, "Absent");
  qmtest::DenyWrite(RegRoot::LocalMachine, "ReadOnly\\Key");

  EXPECT_EQ(Registry().open(RegRoot::LocalMachine, "Locked", RegAccess::Read, false), nullptr);
  EXPECT_EQ(Registry().open(RegRoot::LocalMachine, "Locked", RegAccess::All, true), nullptr);
  EXPECT_EQ(Registry().open(RegRoot::LocalMachine, "Locked\\Child", RegAccess::All, true), nullptr);
  EXPECT_EQ(Registry().open(RegRoot::LocalMachine, "Absent\\Below", RegAccess::All, true), nullptr);
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::LocalMachine, "Absent"));  // nothing created

  RegKey* key = Registry().open(RegRoot::LocalMachine, "ReadOnly\\Key", RegAccess::All, true);
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(Registry().set(key, "v", RegSz("x")));
  Registry().close(key);
  key = Registry().open(RegRoot::LocalMachine, "readonly\\KEY", RegAccess::Read, false);
  EXPECT_NE(key, nullptr);
  Registry().close(key);
  EXPECT_EQ(TheMemoryRegistry().OpenHandleCount(), 0);

  qmtest::ResetMachine();
  key = Registry().open(RegRoot::LocalMachine, "Locked", RegAccess::All, true);
  EXPECT_NE(key, nullptr);  // the denial went with the reset
  Registry().close(key);
}

// A denial below a key that exists does not keep the key from opening, and a
// key opened before a denial of writing refuses writes from then on.
TEST_F(RegistryDenials, HoldForTheKeyNamedAndWhatIsCreatedBelowIt) {
  TheMemoryRegistry().SetValue(RegRoot::CurrentUser, "Top\\Existing", "v", RegSz("1"));
  qmtest::DenyOpen(RegRoot::CurrentUser, "TOP");
  RegKey* existing = Registry().open(RegRoot::CurrentUser, "Top\\Existing", RegAccess::All, true);
  EXPECT_NE(existing, nullptr) << "a key that exists below a denied one is not created, only opened";
  EXPECT_EQ(Registry().open(RegRoot::CurrentUser, "Top\\New", RegAccess::All, true), nullptr);
  EXPECT_FALSE(TheMemoryRegistry().KeyExists(RegRoot::CurrentUser, "Top\\New"));

  ASSERT_TRUE(Registry().set(existing, "v", RegSz("2")));
  qmtest::DenyWrite(RegRoot::CurrentUser, "top\\existing");
  EXPECT_FALSE(Registry().set(existing, "v", RegSz("3")));
  Registry().close(existing);
  RegValue value;
  ASSERT_TRUE(TheMemoryRegistry().GetValue(RegRoot::CurrentUser, "Top\\Existing", "v", &value));
  EXPECT_EQ(value.data, RegSz("2").data);

  qmtest::LiftDenials();
  RegKey* created = Registry().open(RegRoot::CurrentUser, "Top\\New", RegAccess::All, true);
  EXPECT_NE(created, nullptr);
  Registry().close(created);
}

}  // namespace
