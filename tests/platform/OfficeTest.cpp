// The stand-in Word, Excel and PowerPoint servers through the automation
// runtime, as the practical drivers call them, and their test controls.

#include <gtest/gtest.h>

#include "OleErrorCode.h"

#include "TestMachine.h"
#include "platform/ConsoleHost.h"
#include "platform/Forms.h"
#include "platform/OpenFiles.h"
#include "platform/Text.h"
#include "platform/office/OfficeConsole.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/StandInInstance.h"

using namespace platform;
using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

// The default profile with the release of each application given (0: not installed).
MachineProfile Releases(int word, int excel, int power, Json office = Json::object()) {
  // Sets each application's CurVer key under HKCR to its versioned ProgID, for example
  // Excel.Application.12 for major 12. A major of 0 stores null, which the not-installed test
  // shows leaves that application uninstalled.
  Json registry = Json::object();
  auto set = [&](const char* progid, int major) {
    std::string key = std::string("HKCR\\") + progid + "\\CurVer";
    registry[key] = major ? Json{{"", std::string(progid) + "." + std::to_string(major)}} : Json(nullptr);
  };
  set("Word.Application", word);
  set("Excel.Application", excel);
  set("PowerPoint.Application", power);
  // The office section sits beside the registry, so tests can add settings such as registration_ms
  // or folders.
  return testing_support::ProfileWith(Json{{"registry", registry}, {"office", office}});
}

// Indexed by static_cast<int>(OfficeApp), so the order must match Releases' word, excel, power
// order and the index used into majors below.
const char* kCollection[] = {"Documents", "Workbooks", "Presentations"};
const char* kActive[] = {"ActiveDocument", "ActiveWorkbook", "ActivePresentation"};

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(MachineProfile::Default()); }

  void Boot(MachineProfile profile) {
    // The old machine is released before the new one is built, so a test can reboot with another
    // profile. The visible TBaseForm window below stands in for the client that BringClientForward
    // puts in front.
    tm_.reset();
    tm_ = std::make_unique<TestMachine>(std::move(profile));
    WindowSpec spec;
    spec.class_name = "TBaseForm";
    spec.title = "Tessera";
    spec.style = WS_VISIBLE;
    client_ = desktop().CreateWindow(spec);
  }

  Machine& m() { return tm_->machine(); }
  Desktop& desktop() { return m().desktop(); }
  Automation& automation() { return m().automation(); }
  OfficeControls& controls() { return m().office().controls(); }
  void BringClientForward() { desktop().SetForegroundWindow(client_); }

  // Returns the full path under the machine's temporary folder, which is the form the servers and
  // ReadFile take.
  std::string Write(const std::string& name, const std::string& bytes) {
    tm_->temp().Write(name, bytes);
    return (tm_->temp().path() / name).string();
  }

  // A new visible instance with the file open, as a driver boots one.
  Variant Boot(OfficeApp app, const std::string& path) {
    // The file is opened while the window is still hidden. Setting Visible makes the instance the
    // foreground window, so tests that attach must call BringClientForward afterwards.
    Variant obj = automation().CreateOleObject(ProgIdOf(app));
    obj.Get(kCollection[static_cast<int>(app)]).Call("Open", {Variant(path)});
    obj.Put("Visible", true);
    return obj;
  }

  int CountProcesses(const std::string& exe) {
    int n = 0;
    for (auto& p : m().processes().Snapshot())
      if (SameText(p.exe_name, exe)) ++n;
    return n;
  }

  std::unique_ptr<TestMachine> tm_;
  Hwnd client_ = 0;
};

TEST_F(OfficeTest, MainWindowClassesFollowTheRelease) {
  struct Case {
    OfficeApp app;
    int major;
    const char* window_class;
    const char* version;
  };
  const Case cases[] = {
      {OfficeApp::Word, 11, "OpusApp", "11.0"},           {OfficeApp::Word, 16, "OpusApp", "16.0"},
      {OfficeApp::Excel, 9, "XLMAIN", "9.0"},             {OfficeApp::Excel, 16, "XLMAIN", "16.0"},
      {OfficeApp::PowerPoint, 10, "PP10FrameClass", "10.0"}, {OfficeApp::PowerPoint, 11, "PP11FrameClass", "11.0"},
      {OfficeApp::PowerPoint, 12, "PP12FrameClass", "12.0"}, {OfficeApp::PowerPoint, 14, "PPTFrameClass", "14.0"},
      {OfficeApp::PowerPoint, 16, "PPTFrameClass", "16.0"},
  };
  // The other two applications stay at 16, so only the one under test changes. PowerPoint's frame
  // class follows the release: PP10, PP11, PP12, then PPTFrameClass from 14. Word's and Excel's
  // stay fixed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ProgIdOf(c.app)) + " " + c.version);
    int majors[3] = {16, 16, 16};
    majors[static_cast<int>(c.app)] = c.major;
    Boot(Releases(majors[0], majors[1], majors[2]));
    Variant obj = automation().CreateOleObject(ProgIdOf(c.app));
    EXPECT_EQ(obj.Get("Version").AsString(), c.version);
    Hwnd main = desktop().FindWindow(std::string(c.window_class));
    ASSERT_NE(main, 0u);
    EXPECT_FALSE(desktop().IsWindowVisible(main));  // hidden until Visible
    auto process = m().processes().Find(desktop().GetWindowProcessId(main));
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(process->exe_name, ExeNameOf(c.app));
    // Path is the folder without a trailing backslash, so the process path joins the two with one.
    EXPECT_EQ(process->path, obj.Get("Path").AsString() + "\\" + ExeNameOf(c.app));
    obj.Put("Visible", true);
    EXPECT_TRUE(desktop().IsWindowVisible(main));
  }
}

TEST_F(OfficeTest, TheCaptionCarriesTheDocumentName) {
  Boot(Releases(16, 12, 16));
  Variant excel = Boot(OfficeApp::Excel, Write("a.xlsx", "book"));
  // At release 12, Excel puts the application name before the document name. The Word instance
  // below, on the default profile, puts the document name first.
  EXPECT_EQ(desktop().GetWindowText(desktop().FindWindow(std::string("XLMAIN"))), "Microsoft Excel - a.xlsx");
  Boot(MachineProfile::Default());
  Variant word = Boot(OfficeApp::Word, Write("a.docx", "doc"));
  EXPECT_EQ(desktop().GetWindowText(desktop().FindWindow(std::string("OpusApp"))), "a.docx - Word");
}

TEST_F(OfficeTest, RegistersOnlyAfterAnotherWindowTookTheForeground) {
  Variant excel = Boot(OfficeApp::Excel, Write("a.xlsx", "book"));
  // Visible made Excel the foreground window; it has not lost it yet.
  EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Excel.Application"); }), MK_E_UNAVAILABLE);
  EXPECT_FALSE(controls().State(OfficeApp::Excel).registered);
  // Losing the foreground is what lets the instance register, so the attach below finds it.
  BringClientForward();
  Variant attached = automation().GetActiveObject("Excel.Application");
  EXPECT_EQ(attached.Get("ActiveWorkbook").Get("Name").AsString(), "a.xlsx");
  EXPECT_TRUE(controls().State(OfficeApp::Excel).registered);
}

TEST_F(OfficeTest, RegistrationTakesTheProfilesTime) {
  // With registration_ms at 1200, the attempts at 0 and 500 ms of clock time fail. By 1500 ms the
  // instance is registered.
  Boot(Releases(16, 16, 16, Json{{"registration_ms", 1200}}));
  Variant word = Boot(OfficeApp::Word, Write("a.docx", "doc"));
  BringClientForward();
  for (int tries = 0; tries < 2; ++tries) {
    EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Word.Application"); }), MK_E_UNAVAILABLE);
    m().clock().Sleep(500);
  }
  m().clock().Sleep(500);
  EXPECT_NO_THROW(automation().GetActiveObject("Word.Application"));
}

TEST_F(OfficeTest, CreateAlwaysStartsANewProcessAndAttachFindsTheRegisteredOne) {
  Variant first = Boot(OfficeApp::Excel, Write("a.xlsx", "one"));
  BringClientForward();
  Variant second = Boot(OfficeApp::Excel, Write("b.xlsx", "two"));
  BringClientForward();
  EXPECT_EQ(CountProcesses("EXCEL.EXE"), 2);
  // Both instances registered, and attach returns the first, a.xlsx; once it quits, the second is
  // found.
  Variant attached = automation().GetActiveObject("Excel.Application");
  EXPECT_EQ(attached.Get("ActiveWorkbook").Get("Name").AsString(), "a.xlsx");
  first.Call("Quit");
  // The first is gone; the second registered too and is found now.
  EXPECT_EQ(automation().GetActiveObject("Excel.Application").Get("ActiveWorkbook").Get("Name").AsString(), "b.xlsx");
}

TEST_F(OfficeTest, SavedFollowsTheCandidatesEditsAndSaves) {
  for (OfficeApp app : {OfficeApp::Word, OfficeApp::Excel, OfficeApp::PowerPoint}) {
    SCOPED_TRACE(ProgIdOf(app));
    // The file names a0, a1 and a2 come from the enum value, so each application has its own file.
    std::string path = Write(std::string("a") + std::to_string(static_cast<int>(app)), "question");
    Variant obj = Boot(app, path);
    Variant doc = obj.Get(kActive[static_cast<int>(app)]);
    EXPECT_TRUE(doc.Get("Saved").AsBool());
    // Edit changes only the instance's copy and clears Saved. Save writes the edited bytes and
    // sets Saved again. Each pass quits its instance before the next application starts.
    controls().Edit(app, " answer");
    EXPECT_FALSE(doc.Get("Saved").AsBool());
    EXPECT_EQ(ReadFile(path), "question");  // nothing written yet
    controls().Save(app);
    EXPECT_TRUE(doc.Get("Saved").AsBool());
    EXPECT_EQ(ReadFile(path), "question answer");
    obj.Call("Quit");
  }
}

TEST_F(OfficeTest, SaveAsWritesTheCurrentBytesUnderTheNewName) {
  std::string path = Write("work/a.xlsx", "question");
  std::string result = (tm_->temp().path() / "result" / "Q1.xlsx").string();
  std::filesystem::create_directories(tm_->temp().path() / "result");
  Variant excel = Boot(OfficeApp::Excel, path);
  controls().Edit(OfficeApp::Excel, " unsaved");
  Variant book = excel.Get("Workbooks").Call("Item", {Variant(1)});
  book.Put("Saved", true);  // marked, not written
  EXPECT_EQ(ReadFile(path), "question");
  // SaveAs writes the instance's current bytes, edits included, to the new path and moves the
  // workbook there. The old path stays as it was on disk and is no longer held, which is why the
  // renames below succeed for it and fail for the new one.
  book.Call("SaveAs", {Variant(result)});
  EXPECT_EQ(ReadFile(result), "question unsaved");
  EXPECT_EQ(ReadFile(path), "question");
  EXPECT_EQ(book.Get("Name").AsString(), "Q1.xlsx");
  EXPECT_EQ(book.Get("FullName").AsString(), result);
  EXPECT_TRUE(m().office().HoldsFile(result));
  EXPECT_FALSE(m().office().HoldsFile(path));
  // Renaming a document that the suite holds fails as it does on the system.
  EXPECT_FALSE(platform::RenameFile(result, result + ".orz"));
  EXPECT_TRUE(std::filesystem::exists(result));
  EXPECT_TRUE(platform::RenameFile(path, path + ".orz"));
  EXPECT_TRUE(platform::RenameFile(path + ".orz", path));
  // A folder that does not exist: the call fails and the workbook keeps its name.
  EXPECT_EQ(OleErrorCode([&] { book.Call("SaveAs", {Variant(path + ".missing/x.xlsx")}); }), EXCEL_E_FAILED);
  EXPECT_EQ(book.Get("FullName").AsString(), result);
}

TEST_F(OfficeTest, OpeningAMissingFileNamesThePath) {
  // One code per application in OfficeApp order: Word and Excel have their own, and PowerPoint
  // gives the plain E_FAIL.
  const HRESULT codes[] = {WORD_E_FILE_NOT_FOUND, EXCEL_E_FAILED, E_FAIL};
  for (OfficeApp app : {OfficeApp::Word, OfficeApp::Excel, OfficeApp::PowerPoint}) {
    SCOPED_TRACE(ProgIdOf(app));
    Variant obj = automation().CreateOleObject(ProgIdOf(app));
    std::string missing = (tm_->temp().path() / "none.bin").string();
    try {
      obj.Get(kCollection[static_cast<int>(app)]).Call("Open", {Variant(missing)});
      ADD_FAILURE() << "opened a missing file";
    } catch (const EOleError& e) {
      EXPECT_EQ(e.code(), codes[static_cast<int>(app)]);
      // Every message names the missing path, and the failed open leaves the collection empty.
      EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_EQ(obj.Get(kCollection[static_cast<int>(app)]).Get("Count").AsInt(), 0);
  }
}

TEST_F(OfficeTest, EachFaultGivesItsResultCode) {
  struct Case {
    const char* name;
    int word_major;
    OfficeApp app;
    std::function<void(OfficeControls&, OfficeApp)> fault;
    std::function<void(Variant&)> call;
    HRESULT code;
  };
  // count and xml are the calls the faults are checked against; xml reaches through the active
  // document rather than the collection.
  auto count = [](Variant& obj) { obj.Get("Documents").Get("Count"); };
  auto xml = [](Variant& obj) { obj.Get("ActiveDocument").Get("XMLShowAdvancedErrors"); };
  const Case cases[] = {
      {"busy", 16, OfficeApp::Word, [](OfficeControls& c, OfficeApp a) { c.SetBusy(a, true); }, count, RPC_E_CALL_REJECTED},
      {"modal dialog", 16, OfficeApp::Word,
       [](OfficeControls& c, OfficeApp a) { c.OpenDialog(a, "bosa_sdm_msword", "", true); }, count, RPC_E_CALL_REJECTED},
      {"killed", 16, OfficeApp::Word, [](OfficeControls& c, OfficeApp a) { c.Kill(a); }, count, RPC_S_SERVER_UNAVAILABLE},
      {"quit by the candidate", 16, OfficeApp::Word, [](OfficeControls& c, OfficeApp a) { c.QuitAsCandidate(a); }, count,
       RPC_S_SERVER_UNAVAILABLE},
      {"Word 2010 preview", 14, OfficeApp::Word, [](OfficeControls& c, OfficeApp a) { c.SetPreview(a, true); }, xml,
       OFFICE_E_PREVIEW},
      {"Word 2016 preview, closing all", 16, OfficeApp::Word, [](OfficeControls& c, OfficeApp a) { c.SetPreview(a, true); },
       [](Variant& obj) { obj.Get("Documents").Call("Close"); }, OFFICE_E_PREVIEW},
      {"Word 2007 preview", 12, OfficeApp::Word, [](OfficeControls& c, OfficeApp a) { c.SetPreview(a, true); }, xml, S_OK},
      {"slide show", 16, OfficeApp::PowerPoint, [](OfficeControls& c, OfficeApp a) { c.SetSlideShow(a, true); },
       [](Variant& obj) { obj.Get("Presentations").Get("Count"); }, OFFICE_E_NOT_AVAILABLE},
  };
  // Each case boots a fresh machine with its Word release, opens a file, applies one fault through
  // the controls, then takes the code of one call. The preview case shows the release matters: 14
  // and 16 reject with OFFICE_E_PREVIEW, while 12 lets the call succeed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(Releases(c.word_major, 16, 16));
    Variant obj = Boot(c.app, Write("a.bin", "x"));
    c.fault(controls(), c.app);
    EXPECT_EQ(OleErrorCode([&] { c.call(obj); }), c.code);
  }
  // An object of a document the candidate closed has been deleted.
  Variant excel = Boot(OfficeApp::Excel, Write("b.xlsx", "y"));
  Variant book = excel.Get("ActiveWorkbook");
  // The candidate closing the document turns the held workbook object into a deleted one.
  // ActiveWorkbook then returns an empty object, and any call through it gives E_OBJECT_NOT_SET.
  controls().CloseDocument(OfficeApp::Excel);
  EXPECT_EQ(OleErrorCode([&] { book.Get("Saved"); }), OFFICE_E_DELETED);
  EXPECT_TRUE(excel.Get("ActiveWorkbook").object() == nullptr);  // Nothing
  EXPECT_EQ(OleErrorCode([&] { excel.Get("ActiveWorkbook").Get("Name"); }), E_OBJECT_NOT_SET);
}

TEST_F(OfficeTest, QuitRemovesProcessWindowsAndRegistration) {
  Variant word = Boot(OfficeApp::Word, Write("a.docx", "doc"));
  BringClientForward();
  controls().OpenDialog(OfficeApp::Word, "#32770", "ファイルを開く", false);
  Hwnd main = desktop().FindWindow(std::string("OpusApp"));
  uint32_t pid = desktop().GetWindowProcessId(main);
  ASSERT_NO_THROW(automation().GetActiveObject("Word.Application"));
  Variant doc = word.Get("ActiveDocument");
  // The method name is lower case here and still reaches Quit. Quit ends the process, the main
  // window and the open dialog, and drops the registration. Every object held from the instance,
  // the document included, then answers RPC_S_SERVER_UNAVAILABLE, and the file is released.
  word.Call("quit");
  EXPECT_FALSE(m().processes().Find(pid).has_value());
  EXPECT_FALSE(desktop().IsWindow(main));
  EXPECT_EQ(desktop().FindWindow(std::string("#32770")), 0u);
  EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Word.Application"); }), MK_E_UNAVAILABLE);
  EXPECT_EQ(OleErrorCode([&] { word.Get("Visible"); }), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(OleErrorCode([&] { doc.Get("Name"); }), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_FALSE(m().office().HoldsFile((tm_->temp().path() / "a.docx").string()));
}

TEST_F(OfficeTest, AProcessEndedByOthersEndsTheServer) {
  Variant excel = Boot(OfficeApp::Excel, Write("a.xlsx", "book"));
  BringClientForward();
  uint32_t pid = controls().State(OfficeApp::Excel).pid;
  // Ending the process from outside has the same effect on calls, attach and the main window as
  // Quit.
  ASSERT_TRUE(m().processes().Terminate(pid, 1));  // as the client ends Office processes
  EXPECT_EQ(OleErrorCode([&] { excel.Get("Workbooks").Get("Count"); }), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(OleErrorCode([&] { automation().GetActiveObject("Excel.Application"); }), MK_E_UNAVAILABLE);
  EXPECT_EQ(desktop().FindWindow(std::string("XLMAIN")), 0u);
}

TEST_F(OfficeTest, AnApplicationTheProfileDoesNotInstallCannotBeCreated) {
  Boot(Releases(16, 16, 0));
  EXPECT_FALSE(m().office().Installed(OfficeApp::PowerPoint));
  // The call fails with CO_E_CLASSSTRING before any process starts, and the installed applications
  // are still created normally.
  EXPECT_EQ(OleErrorCode([&] { automation().CreateOleObject("PowerPoint.Application"); }), CO_E_CLASSSTRING);
  EXPECT_EQ(CountProcesses("POWERPNT.EXE"), 0);
  EXPECT_NO_THROW(automation().CreateOleObject("Excel.Application"));
}

TEST_F(OfficeTest, DialogsCloseAsTheirClassDoes) {
  struct Case {
    const char* window_class;
    bool on_escape;
    bool on_close;
  };
  // Which message closes a dialog depends on its class: Escape closes all but NUIDialog, and
  // WM_CLOSE works only for #32770 and NUIDialog.
  const Case cases[] = {
      {"bosa_sdm_XL9", true, false}, {"NewDlgClass", true, false}, {"bosa_sdm_msword", true, false},
      {"#32770", true, true},        {"NUIDialog", false, true},
  };
  Variant excel = Boot(OfficeApp::Excel, Write("a.xlsx", "book"));
  Hwnd main = desktop().FindWindow(std::string("XLMAIN"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_class);
    // A modal dialog is owned by the main window and disables it until it goes away.
    Hwnd dialog = controls().OpenDialog(OfficeApp::Excel, c.window_class, "", true);
    EXPECT_EQ(desktop().GetOwner(dialog), main);
    EXPECT_FALSE(desktop().IsWindowEnabled(main));
    desktop().PostMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    // Escape is posted, so the queue must be processed before checking. WM_CLOSE below is sent and
    // takes effect at once.
    m().loop().ProcessMessages();
    EXPECT_EQ(desktop().IsWindow(dialog), !c.on_escape);
    if (desktop().IsWindow(dialog)) {
      desktop().SendMessage(dialog, WM_CLOSE);
      EXPECT_EQ(desktop().IsWindow(dialog), !c.on_close);
    }
    // Whatever the dialog's class left open is destroyed here, so each case starts with the main
    // window enabled.
    if (desktop().IsWindow(dialog)) desktop().DestroyWindow(dialog);
    EXPECT_TRUE(desktop().IsWindowEnabled(main));
    EXPECT_NO_THROW(excel.Get("Workbooks").Get("Count"));  // calls go through again
  }
}

TEST_F(OfficeTest, PreviewsShowAsTheDriversLookForThem) {
  // Word 2007 and PowerPoint name the preview in the caption; Excel opens a child window.
  Boot(Releases(12, 12, 12));
  Variant word = Boot(OfficeApp::Word, Write("a.docx", "doc"));
  Variant excel = Boot(OfficeApp::Excel, Write("a.xlsx", "book"));
  Variant power = Boot(OfficeApp::PowerPoint, Write("a.pptx", "show"));
  for (OfficeApp app : {OfficeApp::Word, OfficeApp::PowerPoint}) controls().SetPreview(app, true);
  controls().SetPreview(OfficeApp::Excel, true);
  EXPECT_NE(desktop().GetWindowText(desktop().FindWindow(std::string("OpusApp"))).find("プレビュー"), std::string::npos);
  EXPECT_NE(desktop().GetWindowText(desktop().FindWindow(std::string("PP12FrameClass"))).find("プレビュー"),
            std::string::npos);
  Hwnd xlmain = desktop().FindWindow(std::string("XLMAIN"));
  // Excel's preview is a child window of class EXCELB under XLMAIN, present only while the preview
  // is on.
  EXPECT_NE(desktop().FindWindowEx(xlmain, 0, std::string("EXCELB")), 0u);
  controls().SetPreview(OfficeApp::Excel, false);
  EXPECT_EQ(desktop().FindWindowEx(xlmain, 0, std::string("EXCELB")), 0u);
  controls().SetPreview(OfficeApp::Word, false);
  // With the preview off, Word 12's caption ends in Microsoft Word, unlike the caption the default
  // profile gives in the earlier test.
  EXPECT_EQ(desktop().GetWindowText(desktop().FindWindow(std::string("OpusApp"))), "a.docx - Microsoft Word");
}

TEST_F(OfficeTest, ASlideShowRunsUntilItsWindowCloses) {
  Variant power = Boot(OfficeApp::PowerPoint, Write("a.pptx", "show"));
  controls().SetSlideShow(OfficeApp::PowerPoint, true);
  Hwnd show = desktop().FindWindow(std::string("screenClass"));
  ASSERT_NE(show, 0u);
  // While the show runs, setting WindowState is refused. Closing its screenClass window ends the
  // show, and the same call then works.
  EXPECT_EQ(OleErrorCode([&] { power.Put("WindowState", 1); }), OFFICE_E_NOT_AVAILABLE);
  desktop().SendMessage(show, WM_CLOSE);
  EXPECT_FALSE(desktop().IsWindow(show));
  EXPECT_NO_THROW(power.Put("WindowState", 1));
}

TEST_F(OfficeTest, WindowStateUsesEachApplicationsValues) {
  struct Case {
    OfficeApp app;
    int normal, maximized, minimized;
  };
  // Each application has its own values for normal, maximized and minimized, used as given.
  const Case cases[] = {{OfficeApp::Word, 0, 1, 2}, {OfficeApp::Excel, -4143, -4137, -4140}, {OfficeApp::PowerPoint, 1, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ProgIdOf(c.app));
    Variant obj = automation().CreateOleObject(ProgIdOf(c.app));
    Hwnd main = controls().State(c.app).main_window;
    obj.Put("WindowState", c.maximized);  // remembered while hidden
    EXPECT_FALSE(desktop().IsWindowVisible(main));
    obj.Put("Visible", true);
    EXPECT_TRUE(desktop().IsZoomed(main));
    obj.Put("WindowState", c.normal);
    EXPECT_EQ(desktop().GetShowState(main), ShowState::Normal);
    desktop().ShowWindow(main, SW_MINIMIZE);  // the candidate minimises it
    // A minimise done on the desktop reads back as the application's own minimized value. A value
    // outside the three is refused.
    EXPECT_EQ(obj.Get("WindowState").AsInt(), c.minimized);
    EXPECT_NE(OleErrorCode([&] { obj.Put("WindowState", 42); }), S_OK);
    obj.Call("Quit");
  }
}

TEST_F(OfficeTest, PositionPropertiesAreTheWindowsInPoints) {
  Variant excel = automation().CreateOleObject("Excel.Application");
  Hwnd main = desktop().FindWindow(std::string("XLMAIN"));
  // Pixels convert to points at 72 per 96: 96 px gives 72, 48 gives 36 and 960 gives 720. Setting
  // Height to 360 points makes the window 480 px tall.
  desktop().MoveWindow(main, 96, 48, 960, 720);
  EXPECT_DOUBLE_EQ(excel.Get("Left").AsDouble(), 72);
  EXPECT_DOUBLE_EQ(excel.Get("Top").AsDouble(), 36);
  EXPECT_DOUBLE_EQ(excel.Get("Width").AsDouble(), 720);
  excel.Put("Height", 360);
  EXPECT_EQ(desktop().GetWindowRect(main), (Rect{96, 48, 96 + 960, 48 + 480}));
}

TEST_F(OfficeTest, SettingsComeFromTheProfileAndOutliveTheInstance) {
  Json office = Json::parse(R"({"user_name": "Taro", "excel": {"autorecover": {"enabled": false, "time": 120}},
                               "word": {"options": {"CreateBackup": true, "SaveInterval": 5}}})");
  Boot(Releases(16, 16, 16, office));
  Variant excel = automation().CreateOleObject("Excel.Application");
  EXPECT_EQ(excel.Get("UserName").AsString(), "Taro");
  EXPECT_FALSE(excel.Get("AutoRecover").Get("Enabled").AsBool());
  EXPECT_EQ(excel.Get("AutoRecover").Get("Time").AsInt(), 120);
  // AutoRecover Time accepts 120 from the profile but refuses 0; the malformed-section test
  // rejects 121.
  EXPECT_EQ(OleErrorCode([&] { excel.Get("AutoRecover").Put("Time", 0); }), EXCEL_E_FAILED);
  Variant word = automation().CreateOleObject("Word.Application");
  Variant options = word.Get("Options");
  EXPECT_TRUE(options.Get("CreateBackup").AsBool());
  EXPECT_EQ(options.Get("SaveInterval").AsInt(), 5);
  options.Put("SaveInterval", 120);
  // Property names match in any case. Changes made through Options are kept by the machine, so the
  // next instance created after Quit sees them.
  options.Put("createbackup", false);
  word.Call("Quit");
  Variant again = automation().CreateOleObject("Word.Application");
  EXPECT_EQ(again.Get("Options").Get("SaveInterval").AsInt(), 120);
  EXPECT_FALSE(again.Get("Options").Get("CreateBackup").AsBool());
}

TEST_F(OfficeTest, MalformedOfficeSectionsAreNamed) {
  struct Case {
    const char* section;
    const char* names;
  };
  const Case cases[] = {
      {R"({"registration_ms": -1})", "office.registration_ms"},
      {R"({"excel": {"autorecover": {"time": 121}}})", "office.excel.autorecover.time"},
      {R"({"word": {"options": {"BackgroundSave": 1}}})", "office.word.options.BackgroundSave"},
      {R"({"powerpoint": []})", "office.powerpoint"},
      {R"({"backend": "elsewhere"})", "office.backend"},
      {R"({"libreoffice": {"call_ms": 99}})", "office.libreoffice.call_ms"},
  };
  for (const Case& c : cases) {
    // Each bad section makes Boot throw a runtime_error whose message holds the dotted path of the
    // offending field.
    SCOPED_TRACE(c.section);
    try {
      Boot(Releases(16, 16, 16, Json::parse(c.section)));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
  }
}

TEST_F(OfficeTest, WordRecordsTheMailMergeSourceAndTheExecutableCarriesItsVersion) {
  std::string mdb = Write("a.mdb", "db");
  Variant word = Boot(OfficeApp::Word, Write("a.docx", "doc"));
  word.Get("ActiveDocument").Get("MailMerge").Call("OpenDataSource", {Variant(mdb)});
  // OpenDataSource records the source path on the first document in the controls' state. A path
  // that does not exist fails with WORD_E_FILE_NOT_FOUND.
  EXPECT_EQ(controls().State(OfficeApp::Word).documents[0].data_source, mdb);
  EXPECT_EQ(OleErrorCode([&] { word.Get("ActiveDocument").Get("MailMerge").Call("OpenDataSource", {Variant(mdb + "x")}); }),
            WORD_E_FILE_NOT_FOUND);
  // The default profile describes the executables; a profile without them gets the release's.
  Boot(Releases(16, 14, 16, Json{{"excel", {{"folder", "C:\\Office14\\"}}}}));
  Variant excel = automation().CreateOleObject("Excel.Application");
  // The profile's folder ends in a backslash, which Path drops. The version resource of EXCEL.EXE
  // in that folder reports release 14 as 14.0.0.0.
  EXPECT_EQ(excel.Get("Path").AsString(), "C:\\Office14");
  auto resource = m().versions().Read("C:\\Office14\\EXCEL.EXE");
  ASSERT_TRUE(resource.has_value());
  std::string version;
  EXPECT_TRUE(VersionInfo::QueryString(*resource, "\\StringFileInfo\\040904B0\\FileVersion", version));
  EXPECT_EQ(version, "14.0.0.0");
}

// ---- The console host's office lines -----------------------------------------------

class Page : public Form {
 public:
  // A TBaseForm with a browser control of 800 by 600, whose browser the console host below is
  // given.
  Page() : Form("TBaseForm"), WebBrowser(*this, "WebBrowser") { WebBrowser.SetBounds(0, 0, 800, 600); }
  BrowserControl WebBrowser;
};

TEST_F(OfficeTest, AConsoleDriverEditsSavesOpensADialogAndKills) {
  std::string path = Write("a.xlsx", "question");
  Variant excel = Boot(OfficeApp::Excel, path);
  Page page;
  // Eight command lines produce seven events: closing the #32770 dialog adds none, so events[3]
  // answers state and events[4] answers kill.
  auto events = testing_support::RunConsole(tm_->temp(),
      "{\"office\":{\"app\":\"excel\",\"action\":\"edit\",\"text\":\" answer\"}}\n"
      "{\"office\":{\"app\":\"excel\",\"action\":\"save\"}}\n"
      "{\"office\":{\"app\":\"excel\",\"action\":\"dialog\",\"class\":\"#32770\",\"title\":\"名前を付けて保存\"}}\n"
      "{\"close\":\"#32770\"}\n"
      "{\"office\":{\"app\":\"excel\",\"action\":\"state\"}}\n"
      "{\"office\":{\"app\":\"excel\",\"action\":\"kill\"}}\n"
      "{\"office\":{\"app\":\"excel\",\"action\":\"save\"}}\n"
      "{\"office\":{\"app\":\"paint\",\"action\":\"save\"}}\n",
      [&](int in, int out) {
        // The host reads commands from in and writes one event per command to out, which
        // RunConsole collects.
        ConsoleHost host(m(), page.WebBrowser.browser(), in, out);
        host.Start();
        host.Run();
        return 0;
      });
  ASSERT_EQ(events.size(), 7u);
  // The edit event reports the document with saved false, and the save event reports saved true
  // once the file holds the edit.
  EXPECT_EQ(events[0]["documents"][0], Json::parse(R"({"name":"a.xlsx","path":")" + path + R"(","saved":false})"));
  EXPECT_EQ(events[1]["documents"][0]["saved"], true);
  EXPECT_EQ(ReadFile(path), "question answer");
  EXPECT_EQ(events[2]["action"], "dialog");
  EXPECT_EQ(events[3]["busy"], false);
  EXPECT_EQ(events[3]["active"], "a.xlsx");
  EXPECT_EQ(events[4], Json::parse(R"({"event":"office","app":"excel","action":"kill","running":false})"));
  // After kill, a save is an error naming Excel as not running, and an application the host does
  // not know also gives an error.
  EXPECT_EQ(events[5], Json::parse(R"({"event":"error","message":"Excel is not running"})"));
  EXPECT_EQ(events[6]["event"], "error");
  // The kill ended the process behind the instance the test booted, so its object no longer
  // answers.
  EXPECT_EQ(OleErrorCode([&] { excel.Get("Visible"); }), RPC_S_SERVER_UNAVAILABLE);
}

}  // namespace
