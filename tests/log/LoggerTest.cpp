/*
 * Tests TLog and ShowError on a test machine whose local clock SetUp fixes at two seconds before
 * midnight. TLog drops writes made before Open, names its file after the day it was opened, and
 * appends when the same file is opened again. Open throws for a missing folder or when another
 * TLog already holds the file. ShowError puts the message and detail in one error dialog, joined
 * by CRLF and "詳細：".
 */
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <regex>

#include "TestMachine.h"

using testing_support::ReadFile;
using testing_support::TestMachine;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { tm_.clock().SetLocal({2026, 3, 4, 23, 59, 58, 0}); }
  std::string Folder() { return tm_.temp().str() + "/"; }
  TestMachine tm_;
};

TEST_F(LoggerTest, LinesHaveDateTimeAndThreadAndCrLf) {
  TLog log;
  log.Write("dropped before the file is open");
  log.Open(Folder(), "log");
  EXPECT_EQ(log.FileName(), Folder() + "tessera_log_20260304.log");
  log.Write("TExam.Startup(I): 開始");
  EXPECT_EQ(ReadFile(log.FileName()), "[2026-03-04 23:59:58,4242]TExam.Startup(I): 開始\r\n");
}

TEST_F(LoggerTest, AppendsAcrossOpensAndKeepsTheOpeningDaysFile) {
  {
    TLog log;
    log.Open(Folder(), "log");
    log.Write("first");
  }
  // A second TLog on the same day's file appends after "first" and does not truncate it.
  TLog log;
  log.Open(Folder(), "log");
  // 23:59:58 plus 5000 ms gives 00:00:03 on the next day, as the second line's stamp shows.
  tm_.clock().Advance(5000);  // past midnight: still the file of the opening day
  log.Write("second");
  std::string text = ReadFile(Folder() + "tessera_log_20260304.log");
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[2026-03-04 23:59:58,4242\]first\r\n)"
                                                R"(\[2026-03-05 00:00:03,4242\]second\r\n)")))
      << text;
}

TEST_F(LoggerTest, OpenFailsForAMissingFolderAndASecondWriter) {
  TLog log;
  EXPECT_THROW(log.Open(Folder() + "missing/", "log"), std::exception);
  log.Open(Folder(), "log");
  // The first log still holds the file open, so a second writer must be refused.
  TLog other;
  EXPECT_THROW(other.Open(Folder(), "log"), std::exception);
}

TEST_F(LoggerTest, ShowErrorJoinsMessageAndDetail) {
  ShowError("フォルダ初期化エラー", "detail", false);
  ASSERT_EQ(tm_.machine().shell().dialogs().size(), 1u);
  const auto& d = tm_.machine().shell().dialogs()[0];
  EXPECT_EQ(d.text, "フォルダ初期化エラー\r\n詳細：detail");
  EXPECT_EQ(d.kind, platform::DialogKind::Error);
  // With the flag set and an empty detail, the detail becomes the system text for errno, so errno
  // is set here first.
  errno = ENOENT;
  ShowError("m", "", true);
  EXPECT_EQ(tm_.machine().shell().dialogs()[1].text, "m\r\n詳細：No such file or directory");
}
