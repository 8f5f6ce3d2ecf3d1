/*
 * Checks that TaskSwitch refuses to block switching until Load has found its library in a folder,
 * tracks the blocked state afterwards, and names the library in the error when the folder lacks
 * it.
 */
#include "platform/TaskSwitch.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

TEST(TaskSwitchTest, TheLibraryHoldsTheSwitchingState) {
  platform::TaskSwitch ts;
  EXPECT_FALSE(ts.SwitchingBlocked());
  EXPECT_THROW(ts.DisableTaskSwitch(), platform::TaskSwitchError);
  ts.Load(TESSERA_BINARY_DIR);
  ts.DisableTaskSwitch();
  EXPECT_TRUE(ts.SwitchingBlocked());
  ts.EnableTaskSwitch(0);
  EXPECT_FALSE(ts.SwitchingBlocked());
}

TEST(TaskSwitchTest, AMissingLibraryIsAClearError) {
  testing_support::TempDir empty;
  platform::TaskSwitch ts;
  try {
    ts.Load(empty.str());
    FAIL() << "loaded a library that is not there";
  } catch (const platform::TaskSwitchError& e) {
    EXPECT_NE(std::string(e.what()).find("libexamina.so"), std::string::npos);
  }
}
