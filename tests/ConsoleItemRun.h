#pragma once
// Test support: a practical item taken through the console host. The test
// makes a small site with one item "Q1" (its workbook and judge script are
// the test's own), then runs the whole client on a driver script of page
// requests and office actions and reads the command replies in order.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestMachine.h"

namespace testing_support {

class ConsoleItemRun : public ::testing::Test {
 protected:
  ConsoleItemRun() = default;
  explicit ConsoleItemRun(platform::MachineProfile profile) : tm_(std::move(profile)) {}

  // The site with the item's folder and a start page, the task-switch
  // library loaded and the judge's script host beside the program.
  void MakeSite();
  // The replies of the command calls of `input`, in order.
  std::vector<std::string> Replies(const std::string& input);
  // A folder of the run's data folder ("answer", "result", ...).
  std::filesystem::path Folder(const char* name);

  TestMachine tm_;
  std::filesystem::path site_;
};

// A driver line that requests command `command` of the page.
std::string Get(const std::string& command);
// A driver line that performs `action` in the stand-in or real Excel.
std::string Office(const std::string& action, const std::string& more = "");

}  // namespace testing_support
