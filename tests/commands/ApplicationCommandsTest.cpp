#include "commands/ApplicationCommands.h"

#include <gtest/gtest.h>

#include "app/Tessera.h"

namespace {

TEST(ApplicationCommandsTest, AppmodeNamesTheRunMode) {
  std::string reply;
  RunMode = 0;
  Cmd_appmode({}, reply);
  EXPECT_EQ(reply, "viewer");
  RunMode = 1;
  Cmd_appmode({}, reply);
  EXPECT_EQ(reply, "exam");
}

}  // namespace
