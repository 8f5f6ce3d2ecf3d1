// The Word and PowerPoint drivers against the stand-in Word and PowerPoint.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Machine.h"
#include "practical/PracticalFixture.h"
#include "practical/PracticalPPT.h"
#include "practical/PracticalWord.h"

namespace fs = std::filesystem;
using platform::OfficeApp;
using testing_support::ReadFile;

namespace {

// Each driver is built with its own release string, and the machine's registry reports Word and
// PowerPoint releases through Profile(). The two can disagree, and the tests below rely on that.
class PracticalWordPPTTest : public testing_support::PracticalFixture {
 protected:
  void SetUp() override {
    PracticalFixture::SetUp();
    // Q1.doc, Q1.docx, Q1.ppt and Q1.pptx each hold "question" followed by their own extension, so
    // a result file's text shows which format the driver fetched, e.g. "question.docx answer".
    for (const char* ext : {".doc", ".docx", ".ppt", ".pptx"})
      HttpResources->Put(std::string("item/Q1/Q1") + ext, std::string("question") + ext);
  }
  // The Word and PowerPoint drivers are released before the base tear-down, which then releases
  // the Excel driver and clears the resources.
  void TearDown() override {
    word_.reset();
    power_.reset();
    PracticalFixture::TearDown();
  }

  // The PC's Word and PowerPoint releases; a fixture of another release
  // sets them in its constructor.
  platform::MachineProfile Profile() override {
    // Each release becomes a CurVer key whose default value (the empty name) is the versioned
    // ProgID, e.g. word_major_ 16 gives HKCR\Word.Application\CurVer = "Word.Application.16".
    nlohmann::json registry = nlohmann::json::object();
    auto set = [&](const char* progid, int major) {
      registry[std::string("HKCR\\") + progid + "\\CurVer"] = {{"", std::string(progid) + "." + std::to_string(major)}};
    };
    set("Word.Application", word_major_);
    set("PowerPoint.Application", power_major_);
    return testing_support::ProfileWith({{"registry", registry}});
  }
  // Replaces any earlier driver held in word_, so a second call destroys the first driver and
  // invalidates references to it.
  TPracticalWord& StartWord(const std::string& version = "2016") {
    word_ = std::make_unique<TPracticalWord>(owner_, version, 0);
    EXPECT_TRUE(word_->Start("Q1"));
    EXPECT_TRUE(word_->Catch());
    return *word_;
  }
  TPracticalPPT& StartPower(const std::string& version = "2016") {
    power_ = std::make_unique<TPracticalPPT>(owner_, version, 0);
    EXPECT_TRUE(power_->Start("Q1"));
    EXPECT_TRUE(power_->Catch());
    return *power_;
  }
  // Word's running automation object, used to read its options and active document as Word itself
  // reports them.
  platform::Variant WordObject() { return tm_->machine().automation().GetActiveObject("Word.Application"); }
  // Matches a whole log line exactly, not a substring.
  bool Logged(const std::string& line) {
    auto lines = LogMessages();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string ResultMdb() const { return Exam->ResultFolder + "/tmp.mdb"; }

  // Both are 16 unless a derived fixture's constructor changes them: Word2010Test sets 14, and
  // PowerPointReleaseTest sets its template argument.
  int word_major_ = 16, power_major_ = 16;
  std::unique_ptr<TPracticalWord> word_;
  std::unique_ptr<TPracticalPPT> power_;
};

// The machine's Word registers as release 14; the driver is still given the year "2010" by each
// test.
class Word2010Test : public PracticalWordPPTTest {
 protected:
  Word2010Test() { word_major_ = 14; }
};

template <int Major>
class PowerPointReleaseTest : public PracticalWordPPTTest {
 protected:
  // Only PowerPoint's registered release changes; Word stays at 16.
  PowerPointReleaseTest() { power_major_ = Major; }
  // A whole item: the answer is saved into the result file and
  // PowerPoint, found by the class of the release, is gone.
  void RunItem(const std::string& year) {
    TPracticalPPT& power = StartPower(year);
    // The frame class the driver derived from the year must be the one the machine actually
    // created, e.g. "PP11FrameClass" for 2003 with release 11.
    EXPECT_TRUE(desktop().FindWindow(power.FAppClass));
    office().Edit(OfficeApp::PowerPoint, " answer");
    std::string result;
    // On success the answer text is the bare word "true".
    power.Quit(false, result);
    EXPECT_EQ(result, "true");
    // The result file's extension comes from FExtension, so for 2003 the file is Q1.ppt holding
    // "question.ppt answer".
    EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1" + power.FExtension), "question" + power.FExtension + " answer");
    EXPECT_FALSE(desktop().FindWindow(power.FAppClass));
  }
};
using PowerPoint2003Test = PowerPointReleaseTest<11>;
using PowerPoint2007Test = PowerPointReleaseTest<12>;

TEST_F(PowerPoint2003Test, AnItemUsesPP11FrameClassAndPpt) { RunItem("2003"); }
TEST_F(PowerPoint2007Test, AnItemUsesPP12FrameClassAndPptx) { RunItem("2007"); }

TEST_F(PracticalWordPPTTest, TheClassAndExtensionFollowTheRelease) {
  struct Case {
    const char* year;
    const char* word_ext;
    const char* power_ext;
    const char* power_class;
  } cases[] = {{"2003", ".doc", ".ppt", "PP11FrameClass"},
               {"2007", ".docx", ".pptx", "PP12FrameClass"},
               {"2010", ".docx", ".pptx", "PPTFrameClass"},
               {"2019", "", "", "PPnullFrameClass"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    // Only constructed, never started: class and extension are fixed by the constructor from the
    // year alone. For "2019" the drivers set no extension, and PowerPoint's class becomes
    // "PPnullFrameClass".
    TPracticalWord word(owner_, c.year, 0);
    TPracticalPPT power(owner_, c.year, 0);
    EXPECT_EQ(word.FExtension, c.word_ext);
    // Word's class is "OpusApp" for every year in the table.
    EXPECT_EQ(word.FAppClass, "OpusApp");
    EXPECT_EQ(power.FExtension, c.power_ext);
    EXPECT_EQ(power.FAppClass, c.power_class);
    // The set-up is logged with the release as given and what follows from it.
    EXPECT_TRUE(Logged(std::string("TPracticalWord.Create(I): 引数チェックVersion:=") + c.year));
    EXPECT_TRUE(Logged(std::string("TPracticalPPT.Create(I): 状態チェックFAppClass:=") + c.power_class));
    // For "2019" this line ends right after ":=", since the extension is empty.
    EXPECT_TRUE(Logged(std::string("TPracticalPPT.Create(I): 状態チェックFExtension:=") + c.power_ext));
  }
}

TEST_F(PracticalWordPPTTest, AWordItemWithoutDatabaseSwitchesOptionsOffAndSavesTheAnswer) {
  TPracticalWord& word = StartWord();
  // No Q1.mdb resource was put, so the item has no database.
  EXPECT_FALSE(word.FHasMdb);
  platform::Variant options = WordObject().Get("Options");
  // FBackgroundSave and FSaveInterval hold Word's settings from before Start changed them; Quit
  // restores them from these fields.
  EXPECT_TRUE(word.FBackgroundSave);  // as this Word had it
  int before_interval = word.FSaveInterval;
  // Start switches background saving off and sets the interval to 120 in the running Word.
  EXPECT_FALSE(options.Get("BackgroundSave").AsBool());
  EXPECT_EQ(options.Get("SaveInterval").AsInt(), 120);
  EXPECT_EQ(WordObject().Get("ActiveDocument").Get("MailMerge").Get("DataSource").Get("Name").AsString(), "");
  // With no database the copy succeeds without doing anything, and no tmp.mdb appears.
  EXPECT_TRUE(word.CopyMdbFileToResult());
  EXPECT_FALSE(fs::exists(ResultMdb()));

  office().Edit(OfficeApp::Word, " answer");
  std::string result;
  word.Quit(false, result);
  EXPECT_EQ(result, "true");
  EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1.docx"), "question.docx answer");
  EXPECT_FALSE(fs::exists(ResultMdb()));
  EXPECT_FALSE(desktop().FindWindow(std::string("OpusApp")));
  // The options are back as Word had them.
  platform::Variant fresh = tm_->machine().automation().CreateOleObject("Word.Application");
  EXPECT_TRUE(fresh.Get("Options").Get("BackgroundSave").AsBool());
  EXPECT_EQ(fresh.Get("Options").Get("SaveInterval").AsInt(), before_interval);
  fresh.Call("Quit");
}

TEST_F(PracticalWordPPTTest, TheDatabaseIsLinkedAndReachesTheResultEvenWhenItsWorkCopyWasDeleted) {
  // A Q1.mdb resource is what makes the driver treat the item as having a database.
  HttpResources->Put("item/Q1/Q1.mdb", "db");
  TPracticalWord& word = StartWord();
  ASSERT_TRUE(word.FHasMdb);
  // The mail merge source is the work copy a.mdb, not the item resource.
  EXPECT_EQ(WordObject().Get("ActiveDocument").Get("MailMerge").Get("DataSource").Get("Name").AsString(),
            Exam->WorkFolder + "/a.mdb");
  fs::remove(Exam->WorkFolder + "/a.mdb");
  std::string result;
  word.Quit(false, result);
  EXPECT_EQ(result, "true");
  // The result holds the item's content "db" although the work copy was removed.
  EXPECT_EQ(ReadFile(ResultMdb()), "db");
  EXPECT_TRUE(Logged("=>TPracticalWord.Quit(I): MDBファイルがあります OK FileName:=" + ResultMdb()));

  // With the work copy in place, the candidate's database is what is copied.
  StartWord();
  // With a work copy present its content wins, so the result changes to "edited db".
  std::ofstream(Exam->WorkFolder + "/a.mdb", std::ios::trunc) << "edited db";
  word_->Quit(false, result);
  EXPECT_EQ(ReadFile(ResultMdb()), "edited db");
}

TEST_F(Word2010Test, QuitInPrintPreviewStillQuitsWord) {
  TPracticalWord& word = StartWord("2010");
  office().Edit(OfficeApp::Word, " answer");
  // Quit notices the print preview (the logged line) and still saves the answer and closes Word.
  office().SetPreview(OfficeApp::Word, true);
  std::string result;
  word.Quit(false, result);
  EXPECT_EQ(result, "true");
  EXPECT_TRUE(Logged("TPracticalWord.Quit(I): Previewが開いている"));
  EXPECT_FALSE(desktop().FindWindow(std::string("OpusApp")));
  EXPECT_EQ(ReadFile(Exam->ResultFolder + "/Q1.docx"), "question.docx answer");
}

TEST_F(PracticalWordPPTTest, ResetOfAWordItemHandlesTheRunningExcelToo) {
  // A running Excel gives Reset a related application to handle.
  TPracticalExcel& excel = StartExcel();
  (void)excel;
  TPracticalWord& word = StartWord();
  platform::Hwnd excel_window = desktop().FindWindow(std::string("XLMAIN"));
  platform::Hwnd word_window = desktop().FindWindow(std::string("OpusApp"));
  platform::Hwnd excel_dialog = office().OpenDialog(OfficeApp::Excel, "bosa_sdm_XL9", "Format", false);
  platform::Hwnd word_dialog = office().OpenDialog(OfficeApp::Word, "bosa_sdm_msword", "Font", false);
  // The edit is saved into the work file, so Reset must replace the file, not just discard unsaved
  // changes.
  office().Edit(OfficeApp::Word, " lost");
  office().Save(OfficeApp::Word);
  std::string result;
  word.Reset("Q1", {}, result);
  // Pumps pending messages so the window checks see Reset's effects after they have been
  // processed.
  tm_->machine().loop().ProcessMessages();
  EXPECT_EQ(result, "true");
  // Excel is logged as minimised during Reset, yet both windows end in the normal state.
  EXPECT_TRUE(Logged("=>TPracticalWord.Reset(I): 関連アプリケーション(Excel)を最小化する"));
  EXPECT_FALSE(desktop().IsWindow(excel_dialog));
  EXPECT_FALSE(desktop().IsWindow(word_dialog));
  EXPECT_EQ(desktop().GetShowState(excel_window), platform::ShowState::Normal);
  EXPECT_EQ(desktop().GetShowState(word_window), platform::ShowState::Normal);
  // The work file is back to the item's content and is the document Word has open.
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/a.docx"), "question.docx");
  EXPECT_EQ(GetActiveDocumentName("word"), Exam->WorkFolder + "/a.docx");
}

TEST_F(Word2010Test, ResetInPrintPreviewReopensAFreshAnswer) {
  TPracticalWord& word = StartWord("2010");
  office().Edit(OfficeApp::Word, " lost");
  office().Save(OfficeApp::Word);
  office().SetPreview(OfficeApp::Word, true);
  std::string result;
  word.Reset("Q1", {}, result);
  EXPECT_EQ(result, "true");
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/a.docx"), "question.docx");
  // After Reset, Word is no longer in print preview.
  EXPECT_FALSE(office().State(OfficeApp::Word).preview);
}

TEST_F(PracticalWordPPTTest, PowerPointClassNameByRecordedRelease) {
  std::pair<const char*, const char*> cases[] = {{"2002", "PP10FrameClass"}, {"2003", "PP11FrameClass"},
                                                 {"2007", "PP12FrameClass"}, {"2013", "PPTFrameClass"},
                                                 {"2016app", ""},            {"判定できない", ""}};
  // GetPowerPointClassName reads the release recorded under env.power; anything it cannot map
  // yields an empty name, overwriting the earlier value "stale".
  for (auto [release, expected] : cases) {
    Exam->EnvCheck->SetValue("env.power", release);
    std::string name = "stale";
    GetPowerPointClassName(name);
    EXPECT_EQ(name, expected) << release;
  }
  // Only "2016app" is checked for the failure log, whose line carries "\n\r" and then the recorded
  // value.
  EXPECT_TRUE(Logged("GetPowerPointClassName(E): ClassNameの取得に失敗したようです。\n\renv.power: 2016app"));
}

TEST_F(PracticalWordPPTTest, AnUnknownReleaseHidesOnlyExcelAndASlideShowIsClosedFirst) {
  StartExcel();
  StartPower();
  platform::Hwnd excel_window = desktop().FindWindow(std::string("XLMAIN"));
  platform::Hwnd power_window = desktop().FindWindow(std::string("PPTFrameClass"));
  // With an unmappable release no PowerPoint class is known, so minimising affects Excel only.
  Exam->EnvCheck->SetValue("env.power", "2016app");
  ShowApplicationWindow("power", platform::SW_SHOWMINIMIZED);
  EXPECT_TRUE(desktop().IsIconic(excel_window));
  EXPECT_FALSE(desktop().IsIconic(power_window));

  Exam->EnvCheck->SetValue("env.power", "2016");
  // A running slide show has its own "screenClass" window.
  office().SetSlideShow(OfficeApp::PowerPoint, true);
  ASSERT_TRUE(desktop().FindWindow(std::string("screenClass")));
  // With a known release the slide show is ended first, then PowerPoint is minimised.
  ShowApplicationWindow("power", platform::SW_SHOWMINIMIZED);
  EXPECT_FALSE(desktop().FindWindow(std::string("screenClass")));
  EXPECT_FALSE(office().State(OfficeApp::PowerPoint).slide_show);
  EXPECT_TRUE(desktop().IsIconic(power_window));
  // Restoring also brings back Excel, which was minimised at the start.
  ShowApplicationWindow("power", platform::SW_SHOWNORMAL);
  EXPECT_FALSE(desktop().IsIconic(power_window));
  EXPECT_FALSE(desktop().IsIconic(excel_window));
}

TEST_F(PracticalWordPPTTest, RecoverRestartsPowerPointOnTheSavedWork) {
  StartPower();
  office().Edit(OfficeApp::PowerPoint, " saved");
  office().Save(OfficeApp::PowerPoint);
  // PowerPoint is closed as the candidate would close it, without the driver.
  office().QuitAsCandidate(OfficeApp::PowerPoint);
  // A driver that never ran Start; Recover alone must bring PowerPoint back on the saved work
  // file.
  TPracticalPPT fresh(owner_, "2016", 0);
  std::string result;
  fresh.Recover("Q1", {}, result);
  EXPECT_EQ(result, "true");
  EXPECT_TRUE(Logged("=>TPracticalPPT.Recover(I): PowerPointが起動されていなかったので起動する"));
  EXPECT_EQ(GetActiveDocumentName("power"), Exam->WorkFolder + "/a.pptx");
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/a.pptx"), "question.pptx saved");
  // Reset after Recover returns the work file to the item's content.
  fresh.Reset("Q1", {}, result);
  EXPECT_EQ(result, "true");
  EXPECT_EQ(ReadFile(Exam->WorkFolder + "/a.pptx"), "question.pptx");
  fresh.Quit(true, result);
}

// Word recovers the same way; a work file that cannot be opened any more
// makes the answer "error", with the step that failed in the log.
TEST_F(PracticalWordPPTTest, RecoverRestartsWordAndSaysErrorWhenTheWorkCannotBeOpened) {
  StartWord();
  office().QuitAsCandidate(OfficeApp::Word);
  TPracticalWord fresh(owner_, "2016", 0);
  std::string result;
  fresh.Recover("Q1", {}, result);
  EXPECT_EQ(result, "true");
  EXPECT_EQ(GetActiveDocumentName("word"), Exam->WorkFolder + "/a.docx");
  office().QuitAsCandidate(OfficeApp::Word);
  // With every work file removed and the resources cleared, neither the work copy nor the item can
  // be reopened.
  for (const auto& file : fs::directory_iterator(Exam->WorkFolder)) fs::remove(file.path());
  HttpResources->Clear("");
  fresh.Recover("Q1", {}, result);
  // The failure is reported as a quoted string, unlike the bare true of success.
  EXPECT_EQ(result, "\"error\"");
  EXPECT_TRUE(Logged("TPracticalWord.Recover(E): エラー発生 TPracticalWord.Recover(E): Word Documentを開けませんでした"));
}

}  // namespace
