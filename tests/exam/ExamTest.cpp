/*
 * Drives TExam through startup, a failing step, recovery of an interrupted session, log pruning,
 * Clear and Finish on a simulated machine with a virtual clock. SetUp builds the machine, loads
 * its task-switch control, creates the singletons and the wait window in that order, and TearDown
 * takes them down in reverse. Make() replaces the current exam, and the tests then inspect
 * dialogs, folders, files and desktop state through the machine.
 */
#include "exam/Exam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestMachine.h"
#include "app/Singletons.h"
#include "content/HttpResource.h"
#include "exam/Environment.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "windows/WaitForm.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

// The session on a virtual machine with the singletons and the wait window,
// as the main block makes them; the log is not opened here (the session's
// first step does that).
class ExamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_ = std::make_unique<TestMachine>(Profile());
    // Task switching is loaded from the build directory before the singletons are created, because
    // the startup later blocks switching through it.
    tm_->machine().task_switch().Load(TESSERA_BINARY_DIR);
    CreateUnitSingletons();
    WaitForm = new TWaitForm();
    root_ = tm_->temp().str() + "/root";
    site_ = tm_->temp().str() + "/site";
    fs::create_directories(site_);
    // A minimal index.html makes the site folder a location that Startup can load.
    std::ofstream(site_ + "/index.html") << "<html>";
  }
  void TearDown() override {
    // The exam is destroyed first, while the wait window and singletons made alongside it still
    // exist.
    exam_.reset();
    delete WaitForm;
    WaitForm = nullptr;
    FreeUnitSingletons();
    tm_->machine().task_switch().EnableTaskSwitch(0);
    tm_.reset();
  }
  virtual platform::MachineProfile Profile() { return platform::MachineProfile::Default(); }
  // Each call destroys the previous exam, so a reference returned by an earlier call must not be
  // used afterwards.
  TExam& Make(const std::string& location, int lockdown = 1, bool debug = false) {
    exam_ = std::make_unique<TExam>(lockdown, location, "q", root_, debug);
    return *exam_;
  }
  // Returns the text of the most recent shell dialog, or "" when none was shown.
  std::string LastDialog() {
    auto& d = tm_->machine().shell().dialogs();
    return d.empty() ? "" : d.back().text;
  }

  std::unique_ptr<TestMachine> tm_;
  std::unique_ptr<TExam> exam_;
  std::string root_, site_;
};

// A "q" location lays out the local "zovavarar" tree, and a URL gives the remote "duvo" tree keyed
// by the machine name EXAMPC01; the first reference is not touched after the second Make.
TEST_F(ExamTest, FolderLayoutLocalAndRemote) {
  TExam& local = Make("q");
  EXPECT_EQ(local.FolderName, "zovavarar");
  EXPECT_EQ(local.ResultFolder, root_ + "/zovavarar/result");
  EXPECT_EQ(local.LogFolder, root_ + "/zovavarar/log");
  TExam& remote = Make("http://127.0.0.1:1/pack.dat");
  EXPECT_EQ(remote.FolderName, "duvo");
  EXPECT_FALSE(remote.Local);
  EXPECT_EQ(remote.TempFolder, root_ + "/duvo/data/EXAMPC01/temp");
  EXPECT_EQ(remote.HistoryFolder, root_ + "/duvo/history");
}

TEST_F(ExamTest, StartupRunsEveryStepUnderTheWaitWindow) {
  TExam& exam = Make(site_);
  uint32_t before = tm_->clock().NowMs();
  ASSERT_TRUE(exam.Startup()) << LastDialog();
  // Nine steps of 300 ms, the survey's half second and the task bar's 3 seconds.
  EXPECT_EQ(tm_->clock().NowMs() - before, 9 * 300u + 510u + 3000u);
  EXPECT_EQ(WaitForm->ProgressBar1.position(), 90);
  EXPECT_TRUE(HttpResources->Exists("index.html"));
  EXPECT_EQ(exam.Properties->GetValue("typingmode"), "0");
  EXPECT_EQ(exam.EnvCheck->GetValue("env.os"), "Windows 10 Pro");
  EXPECT_TRUE(fs::exists(exam.LogFolder + "/tessera_log_20260115.log"));
  std::string list = ReadFile(exam.LogFolder + "/list.txt");
  // The prefix stops at the tens digit of the seconds, so the check holds whichever second within
  // that ten-second span the entry was stamped.
  EXPECT_EQ(list.rfind("<----------Application Start---------->\r\n<----------ResultDir exist---------->\r\n"
                       "<----------2026/01/15 09:00:0",
                       0),
            0u)
      << list;
  EXPECT_NE(list.find("property.txt"), std::string::npos);
  // After a successful startup the tray window is hidden and task switching is blocked.
  EXPECT_FALSE(tm_->machine().desktop().IsWindowVisible(tm_->machine().desktop().FindWindow("Shell_TrayWnd")));
  EXPECT_TRUE(tm_->machine().task_switch().SwitchingBlocked());
}

// Both a missing absolute path and a bare name with nothing beside the program fail at the
// program-load step; the dialog starts with that step's text, then CRLF and the detail label, and
// the wait window is gone.
TEST_F(ExamTest, AFailingStepShowsItsErrorText) {
  struct Case {
    std::string location, error;
  } cases[] = {
      {"/nonexistent/pack.dat", "プログラム読込"},
      {"missing-next-to-the-program", "プログラム読込"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    TExam& exam = Make(c.location);
    EXPECT_FALSE(exam.Startup());
    EXPECT_EQ(LastDialog().rfind(c.error + "\r\n詳細：", 0), 0u) << LastDialog();
    EXPECT_FALSE(WaitForm->visible());
  }
}

// Two simulated office processes run. Refusal is set after Make but before Startup, so it applies
// while the session tries to end them.
TEST_F(ExamTest, OfficeThatCannotBeEndedStopsTheStart) {
  auto& procs = tm_->machine().processes();
  uint32_t word = procs.AddSimulated("WINWORD.EXE", "C:\\Office\\WINWORD.EXE");
  uint32_t taro = procs.AddSimulated("TARO16.EXE", "C:\\Taro\\TARO16.EXE");
  TExam& exam = Make(site_);
  procs.RefuseTermination(word);
  EXPECT_FALSE(exam.Startup());
  EXPECT_EQ(LastDialog().rfind("プロセス制御エラー", 0), 0u);
  // Even though the first process refuses and stops the start, the second process has already been
  // ended.
  EXPECT_FALSE(procs.Find(taro).has_value());  // ended before Word failed
}

// With "blockIds" present the saved properties and answers are reloaded, but the elapsed seconds
// still read 0.
TEST_F(ExamTest, RecoverReloadsAnInterruptedExam) {
  TExam& exam = Make(site_);
  fs::create_directories(exam.ResultFolder);
  std::ofstream(exam.ResultFolder + "/property.txt") << "blockIds=3,4\r\ntypingmode=2\r\nelapsed_time=5\r\n";
  std::ofstream(exam.ResultFolder + "/answer.txt") << "q1=a\r\n";
  ASSERT_EQ(exam.Recover(), 0);
  EXPECT_EQ(exam.Properties->GetValue("typingmode"), "2");
  EXPECT_EQ(exam.Answers->GetValue("q1"), "a");
  EXPECT_EQ(exam.ElapsedSeconds, 0);

  // Without "blockIds" the old properties are dropped.
  std::ofstream(exam.ResultFolder + "/property.txt") << "typingmode=2\r\nelapsed_time=5\r\nmogi=true\r\n";
  TExam& fresh = Make(site_);
  ASSERT_EQ(fresh.Recover(), 0);
  // Without "blockIds" nothing saved survives, "mogi" included, and only the default
  // "typingmode=0" remains.
  EXPECT_EQ(fresh.Properties->Lines(), (std::vector<std::string>{"typingmode=0"}));
  EXPECT_EQ(fresh.ElapsedSeconds, 0);  // cleared before "elapsed_time" is read
}

// Twenty-one old logs plus the file startup adds would make 22; one is removed, leaving 21.
TEST_F(ExamTest, TwentyOneLogFilesLeaveTwenty) {
  TExam& exam = Make(site_);
  fs::create_directories(exam.LogFolder);
  for (int i = 1; i <= 21; ++i) {
    std::string name = exam.LogFolder + "/tessera_log_202512" + (i < 10 ? "0" : "") + std::to_string(i) + ".log";
    std::ofstream(name) << i;
    // File i is made 24 × (30 − i) hours old, so day 1 is 29 days old and day 21 is 9 days old;
    // the pruning removes the file with the oldest write time.
    fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(24 * (30 - i)));
  }
  ASSERT_TRUE(exam.Startup()) << LastDialog();
  int logs = 0;
  for (auto& e : fs::directory_iterator(exam.LogFolder)) logs += e.path().extension() == ".log";
  EXPECT_EQ(logs, 21);  // today's file was added, the oldest of the 21 removed
  EXPECT_FALSE(fs::exists(exam.LogFolder + "/tessera_log_20251201.log"));
}

// Lockdown 0 with debug on. Clear removes the work folder entirely and the temp folder's files but
// not its subfolders, empties the properties, and writes the survey and window lists into the
// result folder.
TEST_F(ExamTest, ClearEmptiesTheFoldersAndWritesTheScrambledWindowList) {
  TExam& exam = Make(site_, 0, true);
  ASSERT_TRUE(exam.Startup()) << LastDialog();
  std::ofstream(exam.WorkFolder + "/doc.xlsx") << "x";
  std::ofstream(exam.TempFolder + "/a.dat") << "x";
  fs::create_directories(exam.TempFolder + "/main");
  exam.Properties->SetValue("blockIds", "1");
  exam.Clear();
  EXPECT_FALSE(fs::exists(exam.WorkFolder));
  EXPECT_FALSE(fs::exists(exam.TempFolder + "/a.dat"));
  EXPECT_TRUE(fs::exists(exam.TempFolder + "/main"));
  EXPECT_TRUE(exam.Properties->Lines().empty());
  EXPECT_TRUE(fs::exists(exam.ResultFolder + "/envcheck.txt"));
  EXPECT_TRUE(fs::exists(exam.ResultFolder + "/blist.txt"));
}

// Finish shows the tray again, unblocks switching and empties the result folder while leaving the
// folder itself.
TEST_F(ExamTest, FinishReleasesTheDesktopAndDeletesTheFolders) {
  TExam& exam = Make(site_);
  ASSERT_TRUE(exam.Startup()) << LastDialog();
  std::ofstream(exam.ResultFolder + "/x.txt") << "x";
  exam.Finish();
  auto& desk = tm_->machine().desktop();
  EXPECT_TRUE(desk.IsWindowVisible(desk.FindWindow("Shell_TrayWnd")));
  EXPECT_FALSE(tm_->machine().task_switch().SwitchingBlocked());
  EXPECT_FALSE(fs::exists(exam.ResultFolder + "/x.txt"));
  EXPECT_TRUE(fs::exists(exam.ResultFolder));
}

}  // namespace

TEST(PageEventTest, ScriptTexts) {
  // The arguments go into the call unquoted after a comma; empty arguments drop the comma and the
  // second argument entirely.
  EXPECT_EQ(PageEventScript("timer", "12"), "if (cmd != null) cmd(\"timer\",12)");
  EXPECT_EQ(PageEventScript("clearAll", ""), "if (cmd != null) cmd(\"clearAll\")");
}
