// "Excel.Application", "Word.Application" and "PowerPoint.Application"
// served by the real office suite, headless: the calls the practical
// drivers make, on real files that another program reads back.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "OfficeSupport.h"
#include "TestMachine.h"
#include "platform/Text.h"
#include "platform/office/OfficeProfile.h"

using namespace platform;
using Json = nlohmann::json;
using testing_support::TestMachine;

namespace {

// Runs call and turns an EOleError it throws into that error's HRESULT, or returns S_OK when the
// call finishes; any other exception passes through, so the tests compare codes without writing
// try blocks.
HRESULT OleErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const EOleError& e) {
    return e.code();
  }
  return S_OK;
}

// Every test starts with a fresh TestMachine whose profile picks the libreoffice backend headless;
// tests that need another profile assign tm_ a machine built from their own profile.
class LibreOfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_ = std::make_unique<TestMachine>(
        testing_support::ProfileWith(Json{{"office", {{"backend", "libreoffice"}, {"libreoffice", {{"headless", true}}}}}}));
  }
  // tm_ is reset before the checks because they count suite processes and pipes on the host; only
  // after the machine is destroyed do they show that destroying it ended the suite.
  void TearDown() override {
    tm_.reset();
    // SuiteProcesses looks only for processes carrying this test program's process id in their
    // command line, so suites of other runs on the host are not counted.
    EXPECT_EQ(office_support::SuiteProcesses(), 0) << "the suite outlived the machine";
    EXPECT_EQ(office_support::SuitePipes(), 0) << "the suite's pipe outlived it";
  }

  Machine& m() { return tm_->machine(); }
  Desktop& desktop() { return m().desktop(); }
  Automation& automation() { return m().automation(); }
  OfficeControls& controls() { return m().office().controls(); }
  // Paths lie under the TestMachine's temporary directory; a name may hold a subdirectory, which
  // the caller must create, as the result folder is below.
  std::string Temp(const std::string& name) { return (tm_->temp().path() / name).string(); }

  // Counts entries of the machine's own process snapshot, the processes the emulation shows,
  // whereas office_support::SuiteProcesses looks at the host's real processes.
  int CountProcesses(const std::string& exe) {
    int n = 0;
    for (auto& p : m().processes().Snapshot())
      if (SameText(p.exe_name, exe)) ++n;
    return n;
  }

  std::unique_ptr<TestMachine> tm_;
};

// The question workbook is written with openpyxl outside the suite, and the saved result is read
// back with the same library, so the test checks a file as another program sees it.
TEST_F(LibreOfficeTest, AWorkbookOpensChangesAndIsSavedAsARealXlsx) {
  std::string question = Temp("q.xlsx");
  office_support::WriteWorkbook(question, {{"A1", "hello"}, {"B2", "41"}});

  Variant excel = automation().CreateOleObject("Excel.Application");
  EXPECT_EQ(excel.Get("Version").AsString(), "16.0");  // the release the profile names
  Hwnd main = desktop().FindWindow(std::string("XLMAIN"));
  ASSERT_NE(main, 0u);
  EXPECT_FALSE(desktop().IsWindowVisible(main));  // hidden until Visible
  EXPECT_EQ(CountProcesses("EXCEL.EXE"), 1);
  EXPECT_TRUE(automation().GetActiveObject("Excel.Application").IsObject());  // ready as soon as it answers

  Variant books = excel.Get("Workbooks");
  books.Call("Open", {Variant(question)});
  // Visible is set only after Open, so the earlier check proves the main window starts hidden and
  // this one proves Visible shows it.
  excel.Put("Visible", true);
  EXPECT_TRUE(desktop().IsWindowVisible(main));
  ASSERT_EQ(books.Get("Count").AsInt(), 1);
  Variant book = books.Call("Item", {Variant(1)});
  EXPECT_EQ(book.Get("Name").AsString(), "q.xlsx");
  EXPECT_EQ(book.Get("FullName").AsString(), question);
  EXPECT_TRUE(book.Get("Saved").AsBool());

  // The candidate's typing is simulated through the controls; the read-back below expects the text
  // in A3, the first row after the two written rows.
  controls().Edit(OfficeApp::Excel, "answer");
  EXPECT_FALSE(book.Get("Saved").AsBool());
  // ActiveWorkbook must report the same unsaved state as the Item result, so both routes reach one
  // document.
  EXPECT_FALSE(excel.Get("ActiveWorkbook").Get("Saved").AsBool());

  // The result folder is made here before SaveAs; the test does not rely on the suite creating it.
  std::string result = Temp("result/Q1.xlsx");
  std::filesystem::create_directories(Temp("result"));
  // After SaveAs the book is renamed to the new file, and the question file still holds only its
  // two cells, so the edit went to the new path alone.
  book.Call("SaveAs", {Variant(result)});
  EXPECT_TRUE(book.Get("Saved").AsBool());
  EXPECT_EQ(book.Get("Name").AsString(), "Q1.xlsx");
  EXPECT_EQ(office_support::ReadWorkbook(result), (std::vector<std::string>{"A1=hello", "B2=41", "A3=answer"}));
  EXPECT_EQ(office_support::ReadWorkbook(question), (std::vector<std::string>{"A1=hello", "B2=41"}));

  // After Quit the host processes, the mirrored window and the emulated process must all be gone;
  // objects fetched earlier then fail with RPC_S_SERVER_UNAVAILABLE, while GetActiveObject gives
  // MK_E_UNAVAILABLE because nothing is running.
  excel.Call("Quit");
  EXPECT_EQ(office_support::SuiteProcesses(), 0);
  EXPECT_EQ(desktop().FindWindow(std::string("XLMAIN")), 0u);
  EXPECT_EQ(CountProcesses("EXCEL.EXE"), 0);
  EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Excel.Application"); }), MK_E_UNAVAILABLE);
  EXPECT_EQ(OleErrorCode([&] { books.Get("Count"); }), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(LibreOfficeTest, DocumentsAndPresentationsChangeAndAreSavedAsRealFiles) {
  // Each case names the application, the property holding its document collection, the main window
  // class expected after creation and the extension for the question and result files.
  struct Case {
    OfficeApp app;
    const char* collection;
    const char* window_class;
    const char* extension;
  };
  const Case cases[] = {
      {OfficeApp::Word, "Documents", "OpusApp", ".docx"},
      {OfficeApp::PowerPoint, "Presentations", "PPTFrameClass", ".pptx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ProgIdOf(c.app));
    Variant app = automation().CreateOleObject(ProgIdOf(c.app));
    EXPECT_NE(desktop().FindWindow(std::string(c.window_class)), 0u);
    Variant docs = app.Get(c.collection);
    // The question file, made by the suite itself.
    std::string question = Temp(std::string("q") + c.extension);
    // The question file is made by the suite through Add and SaveAs, then closed so Count is back
    // to 0 and the following Open starts from an empty collection.
    docs.Call("Add").Call("SaveAs", {Variant(question)});
    docs.Call("Item", {Variant(1)}).Call("Close");
    ASSERT_EQ(docs.Get("Count").AsInt(), 0);

    Variant doc = docs.Call("Open", {Variant(question)});
    EXPECT_EQ(doc.Get("Name").AsString(), std::string("q") + c.extension);
    EXPECT_TRUE(doc.Get("Saved").AsBool());
    controls().Edit(c.app, "candidate words");
    EXPECT_FALSE(doc.Get("Saved").AsBool());
    std::string result = Temp(std::string("Q1") + c.extension);
    doc.Call("SaveAs", {Variant(result)});
    EXPECT_TRUE(doc.Get("Saved").AsBool());
    // Finding the words in the result but not in the question proves SaveAs wrote a separate file
    // and left the question unchanged.
    EXPECT_NE(office_support::PackageText(result).find("candidate words"), std::string::npos);
    EXPECT_EQ(office_support::PackageText(question).find("candidate words"), std::string::npos);
    app.Call("Quit");
    // Quit runs inside the loop, so each case's suite has ended before the next case starts and
    // the process count is checked per case.
    EXPECT_EQ(office_support::SuiteProcesses(), 0);
  }
}

// Both ways of ending leave the test holding objects whose server is gone; each case must give the
// same errors and leave the same nothing behind as an ordinary Quit.
TEST_F(LibreOfficeTest, ASuiteThatHasGoneAnswersAsAServerThatIsUnavailable) {
  struct Case {
    const char* how;
    std::function<void(OfficeControls&)> end;
  };
  const Case cases[] = {
      {"crashed", [](OfficeControls& c) { c.Kill(OfficeApp::Excel); }},
      {"closed by the candidate", [](OfficeControls& c) { c.QuitAsCandidate(OfficeApp::Excel); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Variant excel = automation().CreateOleObject("Excel.Application");
    Variant book = excel.Get("Workbooks").Call("Add");
    // Saving leaves the suite with a file open on disk, which is what makes the lock-file check
    // below meaningful.
    book.Call("SaveAs", {Variant(Temp("open.xlsx"))});
    c.end(controls());
    EXPECT_EQ(office_support::SuiteProcesses(), 0);
    EXPECT_EQ(OleErrorCode([&] { excel.Get("Workbooks"); }), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(OleErrorCode([&] { book.Get("Saved"); }), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Excel.Application"); }), MK_E_UNAVAILABLE);
    EXPECT_EQ(desktop().FindWindow(std::string("XLMAIN")), 0u);
    // The suite's lock file does not outlive it beside the file it had open.
    EXPECT_TRUE(std::filesystem::exists(Temp("open.xlsx")));
    EXPECT_FALSE(std::filesystem::exists(Temp(".~lock.open.xlsx#")));
  }
}

// call_ms bounds each call at 1500 ms; the default machine from SetUp is replaced by one built
// from this profile.
TEST_F(LibreOfficeTest, AHungSuiteIsEndedOnceACallOutlastsItsBound) {
  constexpr int kCallMs = 1500;
  tm_ = std::make_unique<TestMachine>(testing_support::ProfileWith(Json{
      {"office", {{"backend", "libreoffice"}, {"libreoffice", {{"headless", true}, {"call_ms", kCallMs}}}}}}));
  Variant excel = automation().CreateOleObject("Excel.Application");
  Variant books = excel.Get("Workbooks");
  books.Call("Add");
  // The suite stops answering as a hung program does.
  std::vector<int> pids = office_support::SuitePids();
  ASSERT_FALSE(pids.empty());
  // SIGSTOP freezes each suite process without ending it, so the next call gets no answer and only
  // the bound can end it; ASSERT stops the test if any signal fails.
  for (int pid : pids) ASSERT_EQ(kill(pid, SIGSTOP), 0);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OleErrorCode([&] { books.Get("Count"); }), RPC_S_SERVER_UNAVAILABLE);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The wait must be at least the bound, 1500 ms, and under 21500 ms (1500 + 20000); the upper
  // limit only checks that the call came back at all.
  EXPECT_GE(waited.count(), kCallMs);
  EXPECT_LT(waited.count(), kCallMs + 20000) << "the call was not bounded";
  // After the timeout the stopped processes must be gone too, and calls on other objects, not only
  // the one that timed out, fail with RPC_S_SERVER_UNAVAILABLE.
  EXPECT_EQ(office_support::SuiteProcesses(), 0);
  EXPECT_EQ(OleErrorCode([&] { excel.Get("Visible"); }), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Excel.Application"); }), MK_E_UNAVAILABLE);
  EXPECT_EQ(desktop().FindWindow(std::string("XLMAIN")), 0u);
  EXPECT_EQ(CountProcesses("EXCEL.EXE"), 0);
}

// Each case sets the ProgID's CurVer in the registry to a release, e.g. "Word.Application.12", so
// the same backend imitates that release's main window class and its way of showing the print
// preview.
TEST_F(LibreOfficeTest, ThePrintPreviewIsMirroredAsEachReleaseShowsIt) {
  struct Case {
    OfficeApp app;
    int major;
    const char* collection;
  };
  const Case cases[] = {
      {OfficeApp::Excel, 16, "Workbooks"}, {OfficeApp::Word, 12, "Documents"}, {OfficeApp::Word, 16, "Documents"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ProgIdOf(c.app)) + " " + std::to_string(c.major));
    std::string progid = ProgIdOf(c.app);
    tm_ = std::make_unique<TestMachine>(testing_support::ProfileWith(
        Json{{"registry", {{"HKCR\\" + progid + "\\CurVer", {{"", progid + "." + std::to_string(c.major)}}}}},
             {"office", {{"backend", "libreoffice"}, {"libreoffice", {{"headless", true}}}}}}));
    Variant app = automation().CreateOleObject(progid);
    // The main window is looked up by a class chosen from both the application and the major
    // release.
    Hwnd main = desktop().FindWindow(MainWindowClassOf(c.app, c.major));
    Variant doc = app.Get(c.collection).Call("Add");
    app.Put("Visible", true);  // as the drivers show it to the candidate
    // shown() checks the preview as each release exposes it: an "EXCELB" child under the main
    // window for Excel, a marker in the main window's title for Word 12 and below, and for later
    // Word a document property read that fails with OFFICE_E_PREVIEW.
    auto shown = [&] {
      switch (c.app) {
        case OfficeApp::Excel: return desktop().FindWindowEx(main, 0, std::string("EXCELB"), std::nullopt) != 0;
        case OfficeApp::Word:
          if (c.major <= 12) return desktop().GetWindowText(main).find("(プレビュー)") != std::string::npos;
          return OleErrorCode([&] { doc.Get("XMLShowAdvancedErrors"); }) == OFFICE_E_PREVIEW;
        default: return false;
      }
    };
    // The check runs before, during and after the preview, so shown() must follow State().preview
    // both on and off, not only turn true once.
    EXPECT_FALSE(shown());
    controls().SetPreview(c.app, true);
    EXPECT_TRUE(controls().State(c.app).preview);
    EXPECT_TRUE(shown());
    controls().SetPreview(c.app, false);
    EXPECT_FALSE(controls().State(c.app).preview);
    EXPECT_FALSE(shown());
    // Closing the document leaves its preview.
    controls().SetPreview(c.app, true);
    // Closing the document while in preview must clear both the controls' preview flag and what
    // shown() finds.
    controls().CloseDocument(c.app);
    EXPECT_FALSE(controls().State(c.app).preview);
    EXPECT_FALSE(shown());
    app.Call("Quit");
  }
  // Presentations have no print preview in the suite.
  Variant power = automation().CreateOleObject("PowerPoint.Application");
  power.Get("Presentations").Call("Add");
  // SetPreview signals the missing preview by throwing std::runtime_error rather than returning a
  // result; the presentation application is still quit afterwards.
  EXPECT_THROW(controls().SetPreview(OfficeApp::PowerPoint, true), std::runtime_error);
  power.Call("Quit");
}

// Every report line is collected in order; writes the suite supports, such as Visible, produce
// none, and each line names the application, the dotted property path and the value as written,
// false as "False".
TEST_F(LibreOfficeTest, SettingsTheSuiteLacksAreKeptAndEachWriteIsReported) {
  std::vector<std::string> lines;
  m().office().SetKeptSettingReporter([&lines](const std::string& line) { lines.push_back(line); });
  Variant excel = automation().CreateOleObject("Excel.Application");
  excel.Put("Visible", true);  // the suite's own: not reported
  excel.Get("AutoRecover").Put("Time", 25);
  excel.Get("AutoRecover").Put("Enabled", false);
  excel.Put("ScreenUpdating", false);
  excel.Put("UserName", "Taro");
  // The refused zero leaves the earlier 25 in place, as the read below shows.
  EXPECT_EQ(OleErrorCode([&] { excel.Get("AutoRecover").Put("Time", 0); }), EXCEL_E_FAILED);  // refused: nothing kept
  excel.Get("Workbooks").Call("Add");
  // A property reached through ActiveWindow is reported with its full path,
  // ActiveWindow.WindowState.
  excel.Get("ActiveWindow").Put("WindowState", -4143);
  EXPECT_EQ(excel.Get("AutoRecover").Get("Time").AsInt(), 25);
  EXPECT_FALSE(excel.Get("ScreenUpdating").AsBool());
  Variant word = automation().CreateOleObject("Word.Application");
  // Unlike AutoRecover.Time, SaveInterval accepts 0 and reads it back; its report comes last
  // because the lines follow the order of the writes across both applications, and reads produce
  // none.
  word.Get("Options").Put("SaveInterval", 0);
  EXPECT_EQ(word.Get("Options").Get("SaveInterval").AsInt(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "office: Excel has no AutoRecover.Time setting; kept as 25",
                       "office: Excel has no AutoRecover.Enabled setting; kept as False",
                       "office: Excel has no ScreenUpdating setting; kept as False",
                       "office: Excel has no UserName setting; kept as Taro",
                       "office: Excel has no ActiveWindow.WindowState setting; kept as -4143",
                       "office: Word has no Options.SaveInterval setting; kept as 0",
                   }));
  word.Call("Quit");
  excel.Call("Quit");
}

// The suite shows dialogs only on a display: this test starts one of its
// own, as the screen tests do.
TEST_F(LibreOfficeTest, TheSuitesDialogsAreMirroredWhileTheyAreOpen) {
  office_support::XServer x;
  // XServer leaves name() empty when Xvfb is missing or did not report a display, so the test is
  // skipped then.
  if (x.name().empty()) GTEST_SKIP() << "Xvfb is missing (package xvfb)";
  const char* old_display = std::getenv("DISPLAY");
  std::string restore = old_display ? old_display : "";
  // DISPLAY is set before the TestMachine is built because the suite takes it from this process's
  // environment; the old value is kept to be put back at the end.
  setenv("DISPLAY", x.name().c_str(), 1);  // the suite takes it from our environment
  tm_ = std::make_unique<TestMachine>(testing_support::ProfileWith(
      Json{{"office", {{"backend", "libreoffice"}, {"libreoffice", {{"headless", false}}}}}}));
  Variant excel = automation().CreateOleObject("Excel.Application");
  excel.Get("Workbooks").Call("Add");
  excel.Put("Visible", true);
  Hwnd main = desktop().FindWindow(std::string("XLMAIN"));

  // The dialog is opened in the suite and mirrored as a window owned by the main window, in the
  // suite's process id, that disables the main window while it is open.
  Hwnd dialog = controls().OpenDialog(OfficeApp::Excel, "#32770", "", true);
  EXPECT_EQ(desktop().GetClassName(dialog), "#32770");
  EXPECT_FALSE(desktop().GetWindowText(dialog).empty());  // the suite's own title
  EXPECT_EQ(desktop().GetOwner(dialog), main);
  EXPECT_EQ(desktop().GetWindowProcessId(dialog), controls().State(OfficeApp::Excel).pid);
  EXPECT_FALSE(desktop().IsWindowEnabled(main));  // modal
  // The watch keeps an open dialog.
  tm_->clock().Advance(1000);
  m().loop().ProcessMessages();
  EXPECT_TRUE(desktop().IsWindow(dialog));

  // Closing the mirror cancels the suite's dialog: the next look finds none.
  desktop().SendMessage(dialog, WM_CLOSE, 0, 0);
  EXPECT_FALSE(desktop().IsWindow(dialog));
  EXPECT_TRUE(desktop().IsWindowEnabled(main));
  tm_->clock().Advance(1000);
  m().loop().ProcessMessages();
  EXPECT_EQ(desktop().FindWindow(std::string("#32770")), 0u);
  excel.Call("Quit");
  // The machine is destroyed while the X server still runs; x is destroyed after it, at the end of
  // the test body, and DISPLAY is then restored or removed.
  tm_.reset();
  if (old_display)
    setenv("DISPLAY", restore.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// A missing file given to Open and an unknown extension given to SaveAs both give EXCEL_E_FAILED
// and leave no file behind; after the controls close the document, the held workbook fails with
// OFFICE_E_DELETED while the collection still answers, with Count 0.
TEST_F(LibreOfficeTest, FailedCallsGiveTheApplicationsErrors) {
  Variant excel = automation().CreateOleObject("Excel.Application");
  Variant books = excel.Get("Workbooks");
  EXPECT_EQ(OleErrorCode([&] { books.Call("Open", {Variant(Temp("missing.xlsx"))}); }), EXCEL_E_FAILED);
  EXPECT_TRUE(excel.Get("ActiveWorkbook").object() == nullptr);  // Nothing without a workbook
  Variant book = books.Call("Add");
  EXPECT_EQ(OleErrorCode([&] { book.Call("SaveAs", {Variant(Temp("answer.abc"))}); }), EXCEL_E_FAILED);
  EXPECT_FALSE(std::filesystem::exists(Temp("answer.abc")));
  controls().CloseDocument(OfficeApp::Excel);
  EXPECT_EQ(OleErrorCode([&] { book.Get("Saved"); }), OFFICE_E_DELETED);
  EXPECT_EQ(books.Get("Count").AsInt(), 0);
  excel.Call("Quit");
}

TEST_F(LibreOfficeTest, ASuiteThatCannotStartLeavesNothingBehind) {
  // The program path points into a folder that does not exist, so the suite cannot start: creation
  // fails with CO_E_SERVER_EXEC_FAILURE and no window, emulated process or running object is left.
  tm_ = std::make_unique<TestMachine>(testing_support::ProfileWith(
      Json{{"office", {{"backend", "libreoffice"}, {"libreoffice", {{"program", Temp("no-suite/soffice")}}}}}}));
  EXPECT_EQ(OleErrorCode([&] { automation().CreateOleObject("Excel.Application"); }), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(desktop().FindWindow(std::string("XLMAIN")), 0u);
  EXPECT_EQ(CountProcesses("EXCEL.EXE"), 0);
  EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Excel.Application"); }), MK_E_UNAVAILABLE);
}

}  // namespace
