/*
 * Checks that appmode answers "viewer" for a lockdown-0 session and "exam" after Restart(1).
 */
#include "commands/ApplicationCommands.h"

#include <gtest/gtest.h>

#include "ExamSessionFixture.h"

namespace {

class ApplicationCommandsTest : public testing_support::ExamSessionFixture {};

TEST_F(ApplicationCommandsTest, AppmodeNamesTheRunMode) {
  EXPECT_EQ(Run("appmode"), "viewer");
  Restart(1);
  EXPECT_EQ(Run("appmode"), "exam");
}

}  // namespace
