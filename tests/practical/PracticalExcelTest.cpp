// The Office driver base and the Excel driver against the stand-in Excel.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Machine.h"
#include "practical/PracticalFixture.h"

namespace fs = std::filesystem;
using platform::OfficeApp;
using testing_support::ReadFile;

namespace {

// Uses the PracticalFixture helpers such as StartExcel, Status, WorkFile and ResultFile as they
// are.
class PracticalExcelTest : public testing_support::PracticalFixture {};

TEST(StandardRectangleTest, CentresTheOfficeWindowBesideThePage) {
  struct Case {
    int width, height, left, top;
  } cases[] = {{1024, 768, 234, 19}, {1280, 1024, 362, 147}, {800, 600, 122, -65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    platform::Rect r = StandardRectangle(c.width, c.height);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.width(), 780);
    EXPECT_EQ(r.height(), 730);
  }
}

TEST(OfficeMajorVersionTest, MapsYearNames) {
  std::pair<const char*, const char*> cases[] = {{"2000", "9"},  {"2003", "11"}, {"2007", "12"},
                                                 {"2016", "16"}, {"2019", "null"}, {"5", "null"}};
  // Years map to major numbers as text, an unmapped year or a bare "5" gives "null", and a
  // non-numeric text throws std::invalid_argument.
  for (auto [year, major] : cases) EXPECT_EQ(OfficeMajorVersion(year), major) << year;
  EXPECT_THROW(OfficeMajorVersion("判定できない"), std::invalid_argument);
}

TEST_F(PracticalExcelTest, TheExtensionFollowsTheRelease) {
  // .xls is used for 2003 and .xlsx from 2007 on; an unmapped year gives no extension, and a name
  // that is not a number throws from the constructor.
  std::pair<const char*, const char*> cases[] = {{"2003", ".xls"}, {"2007", ".xlsx"}, {"2016", ".xlsx"}, {"2019", ""}};
  for (auto [year, extension] : cases) EXPECT_EQ(TPracticalExcel(owner_, year, 0).FExtension, extension) << year;
  EXPECT_THROW(TPracticalExcel(owner_, "none", 0), std::invalid_argument);
}

TEST_F(PracticalExcelTest, PrepareFilesOverwritesTheAnswerUnlessRecovering) {
  TPracticalExcel excel(owner_, "2016", 0);
  // Preparing copies the question and the judging script into the work folder; FHasMdb stays false
  // without a database.
  ASSERT_TRUE(excel.PrepareFiles("Q1", false));
  EXPECT_EQ(ReadFile(WorkFile()), "question");
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/Q1.vbs"), "judge");
  EXPECT_FALSE(excel.FHasMdb);

  std::ofstream(WorkFile(), std::ios::trunc) << "candidate";
  // With recovery set to true, the candidate's current work file is kept and not rewritten.
  ASSERT_TRUE(excel.PrepareFiles("Q1", true));
  EXPECT_EQ(ReadFile(WorkFile()), "candidate");
  // The session's "recovery" property turns every preparation into one.
  Exam->Properties->SetValue("recovery", "true");
  ASSERT_TRUE(excel.PrepareFiles("Q1", false));
  EXPECT_EQ(ReadFile(WorkFile()), "candidate");
  Exam->Properties->SetValue("recovery", "false");
  ASSERT_TRUE(excel.PrepareFiles("Q1", false));
  EXPECT_EQ(ReadFile(WorkFile()), "question");
}

TEST_F(PracticalExcelTest, PrepareFilesWritesTheDatabaseAndFailsWithoutTheQuestion) {
  HttpResources->Put("item/Q1/Q1.mdb", "db");
  TPracticalExcel excel(owner_, "2016", 0);
  // With an .mdb resource the database is written as a.mdb and FHasMdb is set.
  ASSERT_TRUE(excel.PrepareFiles("Q1", false));
  EXPECT_TRUE(excel.FHasMdb);
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/a.mdb"), "db");

  // An item missing from the pack fails both preparing and Start, and no Excel is left running.
  EXPECT_FALSE(excel.PrepareFiles("Q2", false));  // not in the pack
  EXPECT_FALSE(excel.Start("Q2"));
  EXPECT_FALSE(ExcelRuns());
  // No empty stand-in is left for the missing file: once the pack has it,
  // the item gets its real bytes.
  EXPECT_FALSE(std::filesystem::exists(Exam->WorkFolder + "/Q2.vbs"));
  HttpResources->Put("item/Q2/Q2.vbs", "second judge");
  HttpResources->Put("item/Q2/Q2.xlsx", "second question");
  ASSERT_TRUE(excel.PrepareFiles("Q2", false));
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/Q2.vbs"), "second judge");
  EXPECT_EQ(ReadFile(WorkFile()), "second question");
}

TEST_F(PracticalExcelTest, NegativeTriesWaitTenTimesHalfASecondPerPhase) {
  TPracticalExcel excel(owner_, "2016", 0);
  auto& clock = tm_->clock();
  uint32_t before = clock.NowMs();
  // With −1 tries, two phases each wait 10 times 500 ms on the simulated clock: 2 × 10 × 500 = 10
  // 000 ms when Excel never appears.
  EXPECT_FALSE(excel.CatchApplication(-1, -1));  // Excel does not run
  EXPECT_EQ(clock.NowMs() - before, 2u * 10 * 500);
}

TEST_F(PracticalExcelTest, AWholeItemReportsItsStatusResetsAndSavesTheAnswer) {
  TPracticalExcel& excel = StartExcel();
  // Start places the Excel window at FLeft, 780 pixels wide.
  platform::Rect r = desktop().GetWindowRect(desktop().FindWindow(std::string("XLMAIN")));
  EXPECT_EQ(r.left, excel.FLeft);
  EXPECT_EQ(r.width(), 780);
  // Status answers "true" when saved, "false" after an edit, and the quoted "dialog" while a
  // dialog is open.
  EXPECT_EQ(Status(), "true");

  office().Edit(OfficeApp::Excel, " edited");
  EXPECT_EQ(Status(), "false");
  office().Save(OfficeApp::Excel);
  EXPECT_EQ(Status(), "true");
  EXPECT_EQ(ReadFile(WorkFile()), "question edited");

  platform::Hwnd dialog = office().OpenDialog(OfficeApp::Excel, "bosa_sdm_XL9", "Format", false);
  EXPECT_EQ(Status(), "\"dialog\"");

  office().Edit(OfficeApp::Excel, " lost");
  std::string result;
  // Reset sends Escape to the open dialog, which closes once messages are pumped, drops the edits
  // and reopens the question.
  excel.Reset("Q1", {}, result);
  tm_->machine().loop().ProcessMessages();
  EXPECT_EQ(result, "true");
  EXPECT_FALSE(desktop().IsWindow(dialog));  // Escape closed it
  EXPECT_EQ(ReadFile(WorkFile()), "question");
  EXPECT_EQ(Status(), "true");

  office().Edit(OfficeApp::Excel, " answer");  // unsaved: the result takes the workbook as it is
  // Quit with false saves the workbook as it is into the result file, ends Excel and empties
  // FAppObj.
  excel.Quit(false, result);
  EXPECT_EQ(result, "true");
  EXPECT_EQ(ReadFile(ResultFile()), "question answer");
  EXPECT_FALSE(ExcelRuns());
  EXPECT_TRUE(excel.FAppObj.IsEmpty());

  auto messages = LogMessages();
  // Log lines the start, the dialog status and the quit must each have written.
  for (const char* line : {"=>TPracticalExcel.Start(I): Excelの起動 OK", "TPractical.SavedStatus(I): IsOpenDialogs-\"dialog\"",
                           "=>TPracticalExcel.Quit(I): WorkBook Name:=a.xlsxの保存完了..."})
    EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line;
}

TEST_F(PracticalExcelTest, AutoRecoverIsOffDuringTheItemAndRestoredAfter) {
  // Reads the AutoRecover settings through a separate automation object, then quits it so that
  // Excel does not linger.
  auto settings = [this] {
    platform::Variant app = tm_->machine().automation().CreateOleObject("Excel.Application");
    std::pair<bool, int> value{app.Get("AutoRecover").Get("Enabled").AsBool(), app.Get("AutoRecover").Get("Time").AsInt()};
    app.Call("Quit");
    return value;
  };
  std::pair<bool, int> before = settings();
  TPracticalExcel& excel = StartExcel();
  // During the item the earlier Enabled value is kept in FAutoRecoverEnabled while AutoRecover is
  // off with Time 120; after Quit both settings are as before.
  EXPECT_EQ(excel.FAutoRecoverEnabled, before.first);
  EXPECT_EQ(excel.FAppObj.Get("AutoRecover").Get("Enabled").AsBool(), false);
  EXPECT_EQ(excel.FAppObj.Get("AutoRecover").Get("Time").AsInt(), 120);
  std::string result;
  excel.Quit(false, result);
  EXPECT_EQ(settings(), before);
}

// How the candidate left Excel, and what the result folder receives.
TEST_F(PracticalExcelTest, QuitKeepsTheSavedAnswerWhateverTheCandidateDid) {
  struct Case {
    const char* name;
    void (*leave)(platform::OfficeControls&);
    const char* result_bytes;
  } cases[] = {
      {"closed the workbook", [](platform::OfficeControls& c) { c.CloseDocument(OfficeApp::Excel); }, "question saved"},
      {"closed Excel", [](platform::OfficeControls& c) { c.QuitAsCandidate(OfficeApp::Excel); }, "question saved"},
      {"Excel was killed", [](platform::OfficeControls& c) { c.Kill(OfficeApp::Excel); }, "question saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ResultFile());
    TPracticalExcel& excel = StartExcel();
    office().Edit(OfficeApp::Excel, " saved");
    office().Save(OfficeApp::Excel);
    office().Edit(OfficeApp::Excel, " unsaved");
    c.leave(office());
    std::string result;
    excel.Quit(false, result);
    EXPECT_EQ(result, "true");
    EXPECT_EQ(ReadFile(ResultFile()), c.result_bytes);
    EXPECT_FALSE(ExcelRuns());
  }
}

TEST_F(PracticalExcelTest, QuitWithForceAnswersTrueWhenSavingFailed) {
  for (bool force : {false, true}) {
    SCOPED_TRACE(force);
    TPracticalExcel& excel = StartExcel();
    // Without a result folder SaveAs fails, and Quit answers "false" unless forced.
    fs::remove_all(Exam->ResultFolder);  // SaveAs cannot write there
    std::string result;
    excel.Quit(force, result);
    EXPECT_EQ(result, force ? "true" : "false");
    fs::create_directories(Exam->ResultFolder);
    // Quitting as the candidate clears Excel before the next case starts it again.
    office().QuitAsCandidate(OfficeApp::Excel);
  }
}

TEST_F(PracticalExcelTest, ABusyExcelAtTheEndStillLeavesTheSavedAnswer) {
  TPracticalExcel& excel = StartExcel();
  office().Edit(OfficeApp::Excel, " saved");
  office().Save(OfficeApp::Excel);
  office().SetBusy(OfficeApp::Excel, true);
  std::string result;
  excel.Quit(false, result);
  // A busy Excel makes the unforced quit answer "false", yet the saved bytes already reached the
  // result; once it is no longer busy, a forced quit ends Excel.
  EXPECT_EQ(result, "false");  // the page may close again with force
  EXPECT_EQ(ReadFile(ResultFile()), "question saved");
  office().SetBusy(OfficeApp::Excel, false);
  excel.Quit(true, result);
  EXPECT_EQ(result, "true");
  EXPECT_FALSE(ExcelRuns());
}

TEST_F(PracticalExcelTest, RecoverRestartsExcelOnTheCandidatesSavedWork) {
  TPracticalExcel& excel = StartExcel();
  office().Edit(OfficeApp::Excel, " saved");
  office().Save(OfficeApp::Excel);
  office().QuitAsCandidate(OfficeApp::Excel);
  std::string result;
  // Recover starts Excel again on the candidate's saved work file.
  excel.Recover("Q1", {}, result);
  EXPECT_EQ(result, "true");
  ASSERT_TRUE(ExcelRuns());
  EXPECT_EQ(ExcelState().documents.at(0).bytes, "question saved");
  EXPECT_EQ(Status(), "true");

  // With the resources cleared and Q2.xlsx removed, preparation fails and Recover answers the
  // quoted "error".
  HttpResources->Clear("");  // a question that cannot be prepared
  fs::remove(Exam->WorkFolder + "/Q2.xlsx");
  excel.Recover("Q2", {}, result);
  EXPECT_EQ(result, "\"error\"");
}

TEST_F(PracticalExcelTest, StatusIsClosedWithoutWorkbookOrExcelAndFalseForAnotherWorkbook) {
  TPracticalExcel& excel = StartExcel();
  // With no workbook open, or no Excel, Status answers "closed"; with another workbook active it
  // answers "false".
  office().CloseDocument(OfficeApp::Excel);
  EXPECT_EQ(Status(), "\"closed\"");
  std::string other = Exam->WorkFolder + "/b.xlsx";
  std::ofstream(other) << "other";
  office().Open(OfficeApp::Excel, other);
  office().Save(OfficeApp::Excel);
  EXPECT_EQ(Status(), "false");
  office().QuitAsCandidate(OfficeApp::Excel);
  EXPECT_EQ(Status(), "\"closed\"");
  (void)excel;
}

TEST_F(PracticalExcelTest, StatusTestsDialogsBeforePreviewsAndPreviewsOnlyBefore2010) {
  TPracticalExcel& excel = StartExcel();
  office().SetPreview(OfficeApp::Excel, true);
  // Preview is only tested for versions below 2010, so version "12" answers "preview", and an open
  // dialog takes precedence over it.
  EXPECT_EQ(Status(), "true");  // 2016: the preview test is always false
  excel.FVersion = "12";
  EXPECT_EQ(Status(), "\"preview\"");
  office().OpenDialog(OfficeApp::Excel, "#32770", "Print", false);
  EXPECT_EQ(Status(), "\"dialog\"");
}

TEST_F(PracticalExcelTest, OnlyOtherApplicationsFrom2007AreLinkedToExcel) {
  TPracticalExcel& excel = StartExcel();
  struct Case {
    const char* version;
    const char* app;
    bool linked;
  } cases[] = {{"16", "word", true}, {"12", "power", true}, {"11", "word", false}, {"16", "excel", false}};
  // Word at 16 and PowerPoint at 12 are linked and Word at 11 is not; Excel itself is not linked
  // at any version shown.
  for (const Case& c : cases) EXPECT_EQ(excel.CheckLinkedApplication(c.version, c.app), c.linked) << c.app << c.version;
}

TEST_F(PracticalExcelTest, CloseDialogsFollowsItsTableAndVersion) {
  TPracticalExcel& excel = StartExcel();
  struct Case {
    const char* window_class;
    const char* version;
    bool closed;
  } cases[] = {{"NewDlgClass", "16", true}, {"bosa_sdm_XL9", "16", true}, {"#32770", "16", true},
               {"NUIDialog", "16", true},   {"NUIDialog", "11", false},   {"bosa_sdm_msword", "16", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window_class) + " " + c.version);
    platform::Hwnd dialog = office().OpenDialog(OfficeApp::Excel, c.window_class, "dialog", false);
    excel.CloseDialogs(0, c.version);
    tm_->machine().loop().ProcessMessages();
    EXPECT_EQ(!desktop().IsWindow(dialog), c.closed);
    // A dialog left open is destroyed so that the next case starts without it.
    if (desktop().IsWindow(dialog)) desktop().DestroyWindow(dialog);
  }
}

TEST_F(PracticalExcelTest, GetActiveDocumentNameNamesTheAnswerOrAnError) {
  // The answer is "error" when Excel is not running or the name is unknown, and otherwise the work
  // file's full path.
  EXPECT_EQ(GetActiveDocumentName("excel"), "error");  // not running
  StartExcel();
  EXPECT_EQ(GetActiveDocumentName("excel"), WorkFile());
  EXPECT_EQ(GetActiveDocumentName("calc"), "error");
}

}  // namespace
