// The comprehensive practical exam through the page's commands: materials
// laid out on the test's desktop, the candidate's saved files listed and
// collected into the result folder under the item id.
#include "practical/CompExam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "EventWaits.h"
#include "SessionFixture.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "platform/Machine.h"
#include "platform/Processes.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;

namespace {

class CompExamTest : public testing_support::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The desktop path is read from the simulated system's environment, so Task() and Saved()
    // resolve inside the test machine's folders and not at a fixed location.
    desktop_ = tm_->system().env["XDG_DESKTOP_DIR"];
    fs::create_directories(desktop_);
    // The sub/x.xlsx entry lets the first test check that a material under a subfolder is laid out
    // by its file name alone, with no subfolder made on the desktop.
    HttpResources->Put("item/C1/materials/brief.docx", "brief");
    HttpResources->Put("item/C1/materials/sub/x.xlsx", "table");
    HttpResources->Put("item/C1/materials/slides.pptx", "slides");
  }

  // Both folder names are the literal names the exam code uses on the desktop, so the tests
  // compare against them exactly.
  fs::path Task() const { return fs::path(desktop_) / "総合実技課題"; }
  fs::path Saved() const { return fs::path(desktop_) / "総合実技結果"; }
  // Writes a file straight into the saved folder, as the candidate would; if the folder does not
  // exist the stream fails to open and nothing is written.
  void Save(const std::string& name, const std::string& bytes = "work") const {
    std::ofstream(Saved() / name) << bytes;
  }
  // Setting "mogi" to "true" switches the session to the mock-exam behaviour that later tests
  // check against the plain exam.
  void SetMogi(const std::string& value) { Exam->Properties->SetValue("mogi", value); }

  std::string desktop_;
};

TEST_F(CompExamTest, AWholeItemLaysOutTheMaterialsAndCollectsTheSavedFiles) {
  // Opening item C1 sets ExamMode to 2 and lays out the materials; closing at the end must put
  // ExamMode back to 0.
  EXPECT_EQ(Command("appopen", {"comps", "C1"}), "true");
  EXPECT_EQ(Exam->ExamMode, 2);
  EXPECT_EQ(ReadFile(Task() / "brief.docx"), "brief");
  EXPECT_EQ(ReadFile(Task() / "x.xlsx"), "table");  // the subfolder does not come along
  EXPECT_FALSE(fs::exists(Task() / "sub"));
  // Right after opening, the saved folder holds nothing, so the list is the empty JSON array.
  EXPECT_EQ(Command("doclist", {"comps", "x"}), "[]");
  EXPECT_EQ(Command("docopen", {"comps", "C1"}), "true");
  EXPECT_EQ(Command("docreset", {"comps", "C1"}), "true");

  Save("answer.docx", "letter");
  Save("表.xlsx", "sums");
  // The list is a JSON array of the saved file names in name order, while the same command for
  // excel answers "false".
  EXPECT_EQ(Command("doclist", {"comps", "x"}), R"(["answer.docx","表.xlsx"])");
  EXPECT_EQ(Command("doclist", {"excel", "x"}), "false");
  // Saving copies the files into ResultFolder/C1 under the item id and then removes both desktop
  // folders, as the next checks show.
  EXPECT_EQ(Command("docsave", {"comps", "x"}), "true");
  fs::path collected = fs::path(Exam->ResultFolder) / "C1";
  EXPECT_EQ(ReadFile(collected / "answer.docx"), "letter");
  EXPECT_EQ(ReadFile(collected / "表.xlsx"), "sums");
  EXPECT_FALSE(fs::exists(Task()));
  EXPECT_FALSE(fs::exists(Saved()));
  EXPECT_EQ(Command("appclose", {"comps", "false"}), "true");
  EXPECT_EQ(Exam->ExamMode, 0);
}

TEST_F(CompExamTest, MaterialNamesNeverLeadOutOfTheTaskFolder) {
  // Two material names with parent-directory parts: one climbs two levels, the other ends in "..".
  HttpResources->Put("item/C2/materials/../../escape.txt", "out");
  HttpResources->Put("item/C2/materials/sub/..", "dots");
  EXPECT_EQ(Command("appopen", {"comps", "C2"}), "true");
  // The climbing name lands inside the task folder under its last component, and no copy appears
  // on the desktop or above it.
  EXPECT_EQ(ReadFile(Task() / "escape.txt"), "out");
  EXPECT_FALSE(fs::exists(fs::path(desktop_) / "escape.txt"));
  EXPECT_FALSE(fs::exists(fs::path(desktop_).parent_path() / "escape.txt"));
  // The task folder holds exactly one entry, so the name ending in ".." produced no file at all.
  EXPECT_EQ(std::distance(fs::directory_iterator(Task()), fs::directory_iterator()), 1);
}

TEST_F(CompExamTest, AnExistingResultFolderStopsTheOpenUnlessForcedOrInTheMockExam) {
  // A leftover saved folder with a file in it makes a plain open answer "false", leave ExamMode at
  // 0 and keep the file.
  fs::create_directories(Saved());
  Save("old.docx");
  EXPECT_EQ(Command("appopen", {"comps", "C1"}), "false");
  EXPECT_EQ(Exam->ExamMode, 0);
  EXPECT_TRUE(fs::exists(Saved() / "old.docx"));

  SetMogi("true");
  // In the mock exam the open goes ahead over the existing saved folder and keeps its contents.
  EXPECT_TRUE(CompExamOpen("C1", false));
  EXPECT_TRUE(fs::exists(Saved() / "old.docx"));  // the mock exam keeps it
  // The second open fails because the first one left its task folder on the desktop.
  EXPECT_FALSE(CompExamOpen("C1", false));        // the task folder is in the way now

  SetMogi("false");
  // A third parameter "force" clears the old saved folder and lays out the materials again.
  EXPECT_EQ(Command("appopen", {"comps", "C1", "force"}), "true");
  EXPECT_FALSE(fs::exists(Saved() / "old.docx"));
  EXPECT_EQ(ReadFile(Task() / "brief.docx"), "brief");
}

TEST_F(CompExamTest, SavingBeforeAnyOpenTouchesNothing) {
  // Clearing the item id and the three folder globals puts the module back into its never-opened
  // state, which is what this test needs.
  CompExamId.clear(), DesktopFolder.clear(), DesktopTaskFolder.clear(), DesktopResultFolder.clear();
  fs::create_directories(Saved());
  Save("answer.docx");
  // With no item opened, save answers "false"; with "force" it answers "true" but still moves no
  // file.
  EXPECT_EQ(Command("docsave", {"comps", "x"}), "false");
  EXPECT_EQ(Command("docsave", {"comps", "x", "force"}), "true");
  EXPECT_TRUE(fs::exists(Saved() / "answer.docx"));
  EXPECT_FALSE(fs::exists(fs::path(Exam->ResultFolder) / "answer.docx"));
}

TEST_F(CompExamTest, OpeningFailsWithoutDesktopOrMaterials) {
  // An id with no materials in the resources fails, and so does a missing desktop; in the second
  // case no task folder is created.
  EXPECT_FALSE(CompExamOpen("NONE", false));
  fs::remove_all(desktop_);
  EXPECT_FALSE(CompExamOpen("C1", false));
  EXPECT_FALSE(fs::exists(Task()));
}

TEST_F(CompExamTest, TheListShowsFiveNamesAndADotForEveryFurtherFile) {
  std::string result;
  // ScanFiles creates the saved folder when it is missing and answers an empty list.
  ScanFiles(result);  // a missing folder: an empty list, and the folder is made
  EXPECT_EQ(result, "[]");
  EXPECT_TRUE(fs::is_directory(Saved()));
  // Seven names given out of order: the expected list is the first five sorted names a to e, then
  // one "." for each of f and g.
  for (const char* name : {"g", "c", "a", "f", "b", "e", "d"}) Save(name);
  ScanFiles(result);
  EXPECT_EQ(result, R"(["a","b","c","d","e",".","."])");

  fs::remove_all(Saved());
  // In the mock exam a missing saved folder is left missing.
  SetMogi("true");
  ScanFiles(result);
  EXPECT_EQ(result, "[]");
  EXPECT_FALSE(fs::exists(Saved()));
}

TEST_F(CompExamTest, ARunningOfficeApplicationStopsTheSaveBeforeAnyFileIsTouched) {
  ASSERT_TRUE(CompExamOpen("C1", false));
  Save("answer.docx");
  // Each process name, including a lower-case one, blocks the save by itself, and the files on
  // both sides stay where they were.
  for (const char* exe : {"WINWORD.EXE", "Taro17.exe", "excel.exe"}) {
    SCOPED_TRACE(exe);
    uint32_t pid = tm_->machine().processes().AddSimulated(exe, std::string("C:\\Apps\\") + exe);
    EXPECT_EQ(Command("docsave", {"comps", "x"}), "false");
    EXPECT_TRUE(fs::exists(Saved() / "answer.docx"));
    EXPECT_TRUE(fs::exists(Task() / "brief.docx"));
    // Each process is ended before the next loop pass, so only one blocker runs at a time.
    tm_->machine().processes().Terminate(pid, 0);
  }
  EXPECT_EQ(Command("docsave", {"comps", "x"}), "true");
  EXPECT_TRUE(fs::exists(fs::path(Exam->ResultFolder) / "C1" / "answer.docx"));
}

TEST_F(CompExamTest, AFileHeldOpenFailsTheProbeAndNothingMoves) {
  ASSERT_TRUE(CompExamOpen("C1", false));
  Save("answer.docx");
  Save("notes.txt");
  // An office suite's lock file beside the document.
  Save(".~lock.answer.docx#", "lock");
  EXPECT_EQ(Command("docsave", {"comps", "x"}), "false");
  EXPECT_TRUE(fs::exists(Saved() / "answer.docx"));
  EXPECT_FALSE(fs::exists(Saved() / "answer.docx.orz"));
  fs::remove(Saved() / ".~lock.answer.docx#");

  // A real process with the file among its open descriptors.
  std::string ready = (Saved() / ".." / "ready").lexically_normal().string();
  std::string held = (Task() / "x.xlsx").string();
  platform::Processes& processes = tm_->machine().processes();
  // The shell opens the file on descriptor 3, touches the marker, then replaces itself with sleep,
  // which keeps the descriptor open until the process is ended.
  uint32_t pid = processes.Spawn("/bin/sh", {"sh", "-c", "exec 3<'" + held + "'; : > '" + ready + "'; exec sleep 60"}, "");
  ASSERT_NE(pid, 0u);
  // Waiting for the marker makes sure the descriptor is already open before CheckFiles probes;
  // without the wait the probe could run first and pass.
  ASSERT_TRUE(testing_support::WaitFileExists(ready, 30000));
  // CheckFiles takes the folder with a trailing slash and fails while another process holds one of
  // its files open.
  EXPECT_FALSE(CheckFiles(Task().string() + "/"));
  EXPECT_TRUE(fs::exists(held));
  processes.Terminate(pid, 0);
  // The process is waited for and reaped before the second probe, so its descriptors are gone by
  // then.
  ASSERT_TRUE(testing_support::WaitProcessEnded(static_cast<pid_t>(pid), 30000));
  ASSERT_TRUE(processes.TryWait(pid));
  fs::remove(ready);
  EXPECT_TRUE(CheckFiles(Task().string() + "/"));

  EXPECT_EQ(Command("docsave", {"comps", "x"}), "true");
}

TEST_F(CompExamTest, TheMockExamCopiesTheSavedFilesAndKeepsTheResultFolder) {
  // In the mock exam a forced save copies the answer to ResultFolder/C1 and leaves the saved file
  // in place, but the task folder is still removed.
  SetMogi("true");
  ASSERT_TRUE(CompExamOpen("C1", false));
  Save("answer.docx", "v1");
  EXPECT_EQ(Command("docsave", {"comps", "x", "force"}), "true");
  EXPECT_EQ(ReadFile(fs::path(Exam->ResultFolder) / "C1" / "answer.docx"), "v1");
  EXPECT_EQ(ReadFile(Saved() / "answer.docx"), "v1");
  EXPECT_FALSE(fs::exists(Task()));
}

}  // namespace
