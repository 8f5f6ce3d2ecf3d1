/*
 * Tests process lookup, process ending, Office cleanup and the window list on a test machine. Each
 * process test first turns off real processes, so only the simulated entries added here can match.
 * The expectations show the return codes: FindProcess gives a process id, 0 when nothing matches
 * and -1 when the snapshot fails, while KillProcess gives 0 on success and -1 for an id of 0 or
 * below.
 */
#include "exam/ProcessUtils.h"

#include <gtest/gtest.h>

#include "StandInControls.h"
#include "TestMachine.h"
#include "platform/Desktop.h"

using testing_support::ControlsOf;
using testing_support::SystemFixture;

namespace {

class ProcessUtilsTest : public SystemFixture {
 protected:
  platform::Processes& Procs() { return tm_->machine().processes(); }
};

TEST_F(ProcessUtilsTest, FindProcessTakesTheLastMatchOfAContainedName) {
  ControlsOf(Procs()).SetIncludeReal(false);
  uint32_t first = Procs().AddSimulated("EXCEL.EXE", "C:\\Office\\EXCEL.EXE");
  uint32_t mine = Procs().AddSimulated("myexcel.exe", "C:\\Tools\\myexcel.exe");
  // "myexcel.exe" contains "excel.exe" when case is ignored, so both entries match, and the
  // later-added one wins over first.
  EXPECT_EQ(TProcessUtils::FindProcess("EXCEL.EXE"), mine);
  EXPECT_EQ(TProcessUtils::FindProcess("excel"), mine);
  EXPECT_EQ(TProcessUtils::FindProcess("WINWORD.EXE"), 0);
  // With mine ended, first is the only match left, which shows the lookup re-reads the processes
  // on each call.
  EXPECT_EQ(TProcessUtils::KillProcess(mine), 0);
  EXPECT_EQ(TProcessUtils::FindProcess("EXCEL.EXE"), first);
  EXPECT_EQ(TProcessUtils::KillProcess(0), -1);
  EXPECT_EQ(TProcessUtils::KillProcess(-5), -1);
  // A failed snapshot must give -1, which keeps it apart from 0 for "no match".
  ControlsOf(Procs()).SetSnapshotFails(true);
  EXPECT_EQ(TProcessUtils::FindProcess("EXCEL.EXE"), -1);
}

TEST_F(ProcessUtilsTest, DeleteOfficeProcessEndsEachAndLogsIt) {
  ControlsOf(Procs()).SetIncludeReal(false);
  Procs().AddSimulated("POWERPNT.EXE", "C:\\Office\\POWERPNT.EXE");
  Procs().AddSimulated("WINWORD.EXE", "C:\\Office\\WINWORD.EXE");
  TProcessUtils::DeleteOfficeProcess();
  EXPECT_EQ(TProcessUtils::FindProcess("WINWORD.EXE"), 0);
  EXPECT_EQ(TProcessUtils::FindProcess("POWERPNT.EXE"), 0);
  // WINWORD is logged before POWERPNT although POWERPNT was added first, so the log does not
  // follow the order of adding. Each process gets a line when found and another when ended.
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "TProcessUtils.DeleteOfficeProcess(I): WINWORD.EXE Process発見",
                               "TProcessUtils.DeleteOfficeProcess(I): WINWORD.EXE Process終了",
                               "TProcessUtils.DeleteOfficeProcess(I): POWERPNT.EXE Process発見",
                               "TProcessUtils.DeleteOfficeProcess(I): POWERPNT.EXE Process終了",
                           }));
}

TEST_F(ProcessUtilsTest, WindowListShowsVisibleTitledWindowsWithTheirPrograms) {
  auto& desk = tm_->machine().desktop();
  platform::WindowSpec spec;
  spec.class_name = "OpusApp";
  spec.title = "文書1 - Word";
  spec.style = platform::WS_VISIBLE;
  // The process id ties the window to the simulated process, and that process's path is shown in
  // parentheses after the title.
  spec.process_id = Procs().AddSimulated("WINWORD.EXE", "C:\\Office\\WINWORD.EXE");
  desk.CreateWindow(spec);
  spec.title = "hidden";
  // Without WS_VISIBLE the window must not appear in the list.
  spec.style = 0;
  desk.CreateWindow(spec);
  std::vector<std::string> list;
  TProcessUtils::GetWindowList(list);
  EXPECT_NE(std::find(list.begin(), list.end(), "文書1 - Word(C:\\Office\\WINWORD.EXE)"), list.end());
  for (auto& l : list) EXPECT_EQ(l.find("hidden"), std::string::npos);

  // A long title is cut at 259 characters, not bytes, never inside one.
  list.clear();
  spec.title = std::string(100, 'a');
  for (int i = 0; i < 200; ++i) spec.title += "あ";
  spec.style = platform::WS_VISIBLE;
  desk.CreateWindow(spec);
  TProcessUtils::GetWindowList(list);
  std::string expected = std::string(100, 'a');
  // The title has 300 characters (100 'a' then 200 'あ'), and the kept 259 are the 100 'a' and 159
  // 'あ'.
  for (int i = 0; i < 159; ++i) expected += "あ";
  EXPECT_NE(std::find(list.begin(), list.end(), expected + "(C:\\Office\\WINWORD.EXE)"), list.end());
}

}  // namespace
