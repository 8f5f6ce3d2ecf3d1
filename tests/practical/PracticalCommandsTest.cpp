// The practical item's commands through the controller, with the main
// window and the session as the client runs them, against the stand-in Excel.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "app/BaseForm.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "platform/Machine.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/office/OfficeSuite.h"

namespace fs = std::filesystem;
using platform::OfficeApp;
using testing_support::ReadFile;

namespace {

// Fixture over the session: item Q1 has an Excel question and a judging script, the result folder
// exists, and each shell dialog text goes into shown_.
class PracticalCommandsTest : public testing_support::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    HttpResources->Put("item/Q1/Q1.xlsx", "question");
    HttpResources->Put("item/Q1/Q1.vbs", "judge");
    fs::create_directories(Exam->ResultFolder);
    // The presenter records dialog texts, so tests can check that nothing, or exactly one message,
    // was shown.
    tm_->machine().shell().SetPresenter([this](const platform::DialogRecord& shown) { shown_.push_back(shown.text); });
  }
  platform::OfficeControls& office() { return tm_->machine().office().controls(); }
  // Scans the process snapshot for the Excel executable name, to check that closing an item really
  // ends Excel.
  bool ExcelProcessRuns() {
    for (const auto& p : tm_->machine().processes().Snapshot())
      if (p.exe_name == "EXCEL.EXE") return true;
    return false;
  }
  std::vector<std::string> shown_;
};

TEST_F(PracticalCommandsTest, AWholeExcelItem) {
  // Opening an Excel item sets ExamMode 3, shows no dialog and leaves the main window in front.
  EXPECT_EQ(Command("appopen", {"excel", "Q1"}), "true");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Exam->ExamMode, 3);
  EXPECT_EQ(desktop().GetForegroundWindow(), MainForm->handle());
  EXPECT_EQ(Command("docsaved", {"excel"}), "true");
  // Still in a practical item: a Word item is not started over it.
  EXPECT_EQ(Command("appopen", {"word", "W1"}), "true");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Command("docsaved", {"word"}), "false");
  office().Edit(OfficeApp::Excel, " work");
  // The second parameter is percent-encoded, so "a%2Exlsx" reads as "a.xlsx"; after an unsaved
  // edit the answer is "false".
  EXPECT_EQ(Command("docsaved", {"excel", "a%2Exlsx"}), "false");
  office().Save(OfficeApp::Excel);
  EXPECT_EQ(Command("docsaved", {"excel"}), "true");
  // The work copy is named a.xlsx in the work folder, not after the item id.
  EXPECT_EQ(Command("docpath", {"excel"}), Exam->WorkFolder + "/a.xlsx");
  EXPECT_EQ(Command("docstatus", {"excel", "x"}), "true");

  office().OpenDialog(OfficeApp::Excel, "#32770", "Save As", false);
  // An open dialog makes docsaved answer the quoted string "dialog".
  EXPECT_EQ(Command("docsaved", {"excel"}), "\"dialog\"");
  // Reset puts the question bytes back; the posted dialog close only takes effect after messages
  // are pumped.
  EXPECT_EQ(Command("docreset", {"excel", "Q1"}), "true");
  loop().ProcessMessages();
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/a.xlsx"), "question");
  EXPECT_EQ(Command("docsaved", {"excel"}), "true");

  platform::Hwnd excel = desktop().FindWindow(std::string("XLMAIN"));
  EXPECT_EQ(Command("apphide", {"excel"}), "true");
  EXPECT_TRUE(desktop().IsIconic(excel));
  EXPECT_EQ(Command("appshow", {"excel"}), "true");
  EXPECT_FALSE(desktop().IsIconic(excel));
  // setnormalpos resizes the main form, here to 512 pixels wide.
  EXPECT_EQ(Command("setnormalpos"), "true");
  EXPECT_EQ(MainForm->width(), 512);

  office().Edit(OfficeApp::Excel, " final");
  office().Save(OfficeApp::Excel);
  // Closing with "false" saves the workbook into the result folder under the item id, ends Excel
  // and sets ExamMode to 0.
  EXPECT_EQ(Command("appclose", {"excel", "false"}), "true");
  EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1.xlsx"), "question final");
  EXPECT_FALSE(ExcelProcessRuns());
  EXPECT_EQ(Exam->ExamMode, 0);
}

TEST_F(PracticalCommandsTest, WordAndPowerPointItemsRunAsExcelsDo) {
  struct Case {
    const char* app;
    OfficeApp office_app;
    const char* extension;
    const char* window_class;
    const char* exe;
  } cases[] = {{"word", OfficeApp::Word, ".docx", "OpusApp", "WINWORD.EXE"},
               {"power", OfficeApp::PowerPoint, ".pptx", "PPTFrameClass", "POWERPNT.EXE"}};
  Exam->EnvCheck->SetValue("env.power", "2016");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    // Each application's question file is added just before its item is opened.
    HttpResources->Put(std::string("item/Q1/Q1") + c.extension, "question");
    EXPECT_EQ(Command("appopen", {c.app, "Q1"}), "true");
    EXPECT_TRUE(shown_.empty());
    std::string work = Exam->WorkFolder + "/a" + c.extension;
    EXPECT_EQ(Command("docpath", {c.app}), work);
    EXPECT_EQ(Command("docsaved", {c.app}), "true");
    office().Edit(c.office_app, " lost");
    office().Save(c.office_app);
    // Even after a saved edit, docreset brings back the original question bytes.
    EXPECT_EQ(Command("docreset", {c.app, "Q1"}), "true");
    EXPECT_EQ(ReadFile(work), "question");

    platform::Hwnd window = desktop().FindWindow(std::string(c.window_class));
    EXPECT_EQ(Command("apphide", {c.app}), "true");
    EXPECT_TRUE(desktop().IsIconic(window));
    EXPECT_EQ(Command("appshow", {c.app}), "true");
    EXPECT_FALSE(desktop().IsIconic(window));

    // This last edit is not saved, yet the result file holds it, because closing saves the
    // document as it stands.
    office().Edit(c.office_app, " final");
    EXPECT_EQ(Command("appclose", {c.app, "false"}), "true");
    EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1" + c.extension), "question final");
    bool runs = false;
    for (const auto& p : tm_->machine().processes().Snapshot()) runs = runs || p.exe_name == c.exe;
    EXPECT_FALSE(runs);
    EXPECT_EQ(Exam->ExamMode, 0);
  }
}

TEST_F(PracticalCommandsTest, AppwatchTakesExactlyTwoParametersAndATrueOrFalseFlag) {
  // A single parameter, or a flag other than true or false, answers "false".
  EXPECT_EQ(Command("appwatch", {"true"}), "false");
  EXPECT_EQ(Command("appwatch", {"p", "maybe"}), "false");
  EXPECT_EQ(Command("appwatch", {"p", "false"}), "true");
}

TEST_F(PracticalCommandsTest, TheDocumentWatchClosesASecondWorkbookAndTellsThePageWhenExcelIsGone) {
  EXPECT_EQ(Command("appopen", {"excel", "Q1"}), "true");
  EXPECT_EQ(Command("appwatch", {"p", "true"}), "true");
  std::string other = Exam->WorkFolder + "/other.xlsx";
  std::ofstream(other) << "other";
  office().Open(OfficeApp::Excel, other);
  // Advance moves the simulated clock; one second is enough for the watch to close the second
  // workbook.
  Advance(1000);
  EXPECT_EQ(office().State(OfficeApp::Excel).documents.size(), 1u);
  // The exact script the page receives once the answer workbook is closed.
  const std::string closed = R"(if (cmd != null) cmd("docclosed",true))";
  auto told = [&] {
    auto scripts = Scripts();
    return std::count(scripts.begin(), scripts.end(), closed);
  };
  EXPECT_EQ(told(), 0);
  // Closing the answer makes the watch send the script once; the watch then stops, so three more
  // seconds add no second script.
  office().CloseDocument(OfficeApp::Excel);
  Advance(1000);
  EXPECT_EQ(told(), 1);
  Advance(3000);  // the watch has stopped
  EXPECT_EQ(told(), 1);
}

TEST_F(PracticalCommandsTest, AppwindowstateMinimisesOtherApplicationsOnly) {
  // Creates a visible, overlapped top-level window of the given class and title, 300 by 300
  // pixels.
  auto make = [&](const char* cls, const char* title) {
    platform::WindowSpec spec;
    spec.class_name = cls;
    spec.title = title;
    spec.style = platform::WS_OVERLAPPED | platform::WS_VISIBLE;
    spec.rect = {0, 0, 300, 300};
    return desktop().CreateWindow(spec);
  };
  platform::Hwnd notepad = make("Notepad", "memo");
  platform::Hwnd untitled = make("Notepad", "");
  platform::Hwnd basic = make("BasicWindow", "tool");
  platform::Hwnd cover = make("TBackGroundForm", "cover");
  // The command answers the empty string; of these windows only the titled Notepad one is
  // minimised.
  EXPECT_EQ(Command("appwindowstate"), "");
  EXPECT_TRUE(desktop().IsIconic(notepad));
  EXPECT_FALSE(desktop().IsIconic(untitled));
  EXPECT_FALSE(desktop().IsIconic(basic));
  EXPECT_FALSE(desktop().IsIconic(cover));
  EXPECT_FALSE(desktop().IsIconic(MainForm->handle()));
}

// The same fixture on a machine whose registry has no PowerPoint CurVer value.
class AppCheckWithoutPowerPointTest : public PracticalCommandsTest {
 protected:
  platform::MachineProfile Profile() override {
    return testing_support::ProfileWith(
        nlohmann::json{{"registry", {{"HKCR\\PowerPoint.Application\\CurVer", nullptr}}}});
  }
};

TEST_F(AppCheckWithoutPowerPointTest, AnswersPowerFalseAndEndsARunningPowerPoint) {
  auto& processes = tm_->machine().processes();
  uint32_t stray = processes.AddSimulated("POWERPNT.EXE", "C:\\Office16\\POWERPNT.EXE");
  // appcheck answers one flag per application, ends the stray PowerPoint process and any Excel it
  // ran, records the releases in EnvCheck and leaves the main window not topmost.
  EXPECT_EQ(Command("appcheck"), R"({"excel":true,"word":true,"power":false})");
  EXPECT_FALSE(processes.Find(stray));
  EXPECT_FALSE(ExcelProcessRuns());
  EXPECT_EQ(Exam->EnvCheck->GetValue("env.excel"), "2016");
  EXPECT_EQ(Exam->EnvCheck->GetValue("env.word"), "2016");
  EXPECT_FALSE(desktop().IsTopmost(MainForm->handle()));
}

// Without a started driver the document commands answer "false" while docstatus answers "true",
// and an unknown application name makes docpath answer "error".
TEST_F(PracticalCommandsTest, CommandsWithoutTheApplicationsDriverAnswerFalse) {
  for (const char* app : {"excel", "word", "power"}) {
    SCOPED_TRACE(app);
    EXPECT_EQ(Command("docsaved", {app}), "false");
    EXPECT_EQ(Command("docreset", {app, "Q1"}), "false");
    EXPECT_EQ(Command("appclose", {app, "true"}), "false");
    EXPECT_EQ(Command("docstatus", {app, ""}), "true");  // whatever the state
  }
  EXPECT_EQ(Command("setnormalpos"), "false");
  EXPECT_EQ(Command("docpath", {"calc"}), "error");
}

TEST_F(PracticalCommandsTest, AStartFailureIsShownAndTheCommandStillAnswersTrue) {
  // Q9 has no files, so Excel cannot start: one message is shown, the command still answers "true"
  // and ExamMode is 3.
  EXPECT_EQ(Command("appopen", {"excel", "Q9"}), "true");  // not in the pack
  EXPECT_EQ(shown_, std::vector<std::string>{"Excelが起動できませんでした"});
  EXPECT_EQ(Exam->ExamMode, 3);
  // appclose needs a boolean flag; with "true" it answers "true" even when there is nothing to
  // save.
  EXPECT_EQ(Command("appclose", {"excel", "maybe"}), "false");  // not a boolean
  EXPECT_EQ(Command("appclose", {"excel", "true"}), "true");  // nothing to save, forced
}

TEST_F(PracticalCommandsTest, AnUnknownExcelReleaseIsShownToTheCandidate) {
  // The CurVer value is set to a release the driver does not accept, and the message shown carries
  // the conversion error text.
  tm_->machine().registry().SetString(platform::RegRoot::ClassesRoot, "\\Excel.Application\\CurVer", "",
                                      "Excel.Application.99");
  EXPECT_EQ(Command("appopen", {"excel", "Q1"}), "true");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find("is not a valid integer value"), std::string::npos) << shown_[0];
}

TEST_F(PracticalCommandsTest, TheAnswerSavedBeforeExcelWasKilledReachesTheResult) {
  EXPECT_EQ(Command("appopen", {"excel", "Q1"}), "true");
  office().Edit(OfficeApp::Excel, " saved");
  office().Save(OfficeApp::Excel);
  office().Edit(OfficeApp::Excel, " lost");
  // The kill loses the unsaved edit: docsaved answers "closed", and closing copies the last saved
  // bytes to the result.
  office().Kill(OfficeApp::Excel);
  EXPECT_EQ(Command("docsaved", {"excel"}), "\"closed\"");
  EXPECT_EQ(Command("appclose", {"excel", "false"}), "true");
  EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1.xlsx"), "question saved");
}

TEST_F(PracticalCommandsTest, MarkingPutsTheMainWindowOnTopAndAnswersNullWithoutAScriptHost) {
  EXPECT_EQ(Command("appopen", {"excel", "Q1"}), "true");
  EXPECT_EQ(Command("appclose", {"excel", "false"}), "true");
  EXPECT_FALSE(desktop().IsTopmost(MainForm->handle()));
  // The test's program folder holds no wscript.exe, and none is on PATH.
  EXPECT_EQ(Command("appmark", {"excel", "Q1"}), "null");
  EXPECT_TRUE(desktop().IsTopmost(MainForm->handle()));
  EXPECT_TRUE(desktop().IsWindowEnabled(MainForm->handle()));
  EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1.xlsx"), "question");
  EXPECT_FALSE(fs::exists(Exam->ResultFolder + "/tmp.xlsx"));
}

}  // namespace
