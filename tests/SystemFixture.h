#pragma once
// Test support of the system: the process singletons on a test machine,
// with the log open in a temporary log folder, and reading back the day's
// log.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestMachine.h"

namespace testing_support {

class SystemFixture : public ::testing::Test {
 protected:
  // The machine's profile; fixtures override it to describe another PC.
  virtual platform::MachineProfile Profile() { return platform::MachineProfile::Default(); }
  void SetUp() override;
  void TearDown() override;
  // The lines of the open log file, without their CR LF.
  std::vector<std::string> LogLines() const;
  // The message part of each log line (after "]").
  std::vector<std::string> LogMessages() const;

  std::unique_ptr<TestMachine> tm_;
};

}  // namespace testing_support
