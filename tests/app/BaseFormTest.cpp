/*
 * Tests the main exam window on a running session. They cover its designed look, the
 * floating-point control word it sets and later restores, which messages reach the page filter,
 * keys sent while a message box has the focus, and a message box brought back to the front. They
 * also cover when closing is refused, system-command hooks, one-shot timers, hiding the system's
 * edge windows, the debug console, the data-folder button, failing timer hooks and the task bar.
 * Keys and virtual time go in through the session fixture's helpers, and results are read from the
 * fake desktop, the shell's dialogs and the log.
 */
#include "app/BaseForm.h"

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "app/Singletons.h"
#include "exam/Exam.h"
#include "windows/MessageBoxForm.h"

using namespace platform;
using testing_support::SessionFixture;

namespace {

// The F-key virtual key codes are consecutive, so F1 + 2 is F3.
constexpr int kF3 = VK_F1 + 2;

class BaseFormTest : public SessionFixture {
 protected:
  // A window of another program, shown in front of everything.
  Hwnd OtherProgramInFront(bool topmost) {
    WindowSpec spec;
    spec.class_name = "OpusApp";
    spec.title = "文書 1 - Word";
    spec.style = WS_VISIBLE | WS_CAPTION;
    spec.ex_style = topmost ? WS_EX_TOPMOST : 0;
    spec.rect = Rect{0, 0, 800, 600};
    // Giving the window a simulated process of its own makes it belong to another program.
    spec.process_id = tm_->machine().processes().AddSimulated("WINWORD.EXE", "C:\\Office\\WINWORD.EXE");
    Hwnd h = desktop().CreateWindow(spec);
    desktop().SetForegroundWindow(h);
    return h;
  }
  Hwnd FrontWindow() {
    // This is the first visible top-level window in the order TopLevelWindows returns.
    for (Hwnd h : desktop().TopLevelWindows())
      if (desktop().IsWindowVisible(h)) return h;
    return 0;
  }
  // This counts log messages equal to the text exactly, not lines that merely contain it.
  int LogCount(const std::string& message) {
    auto m = LogMessages();
    return static_cast<int>(std::count(m.begin(), m.end(), message));
  }
};

TEST_F(BaseFormTest, TheDesignedWindowWithItsBrowsersAndTimers) {
  TBaseForm& w = *MainForm;
  EXPECT_EQ(w.caption(), "examina");
  EXPECT_EQ(w.client_width(), 523);
  EXPECT_EQ(w.client_height(), 368);
  EXPECT_EQ(w.color(), Rgb(128, 128, 255));
  EXPECT_EQ(desktop().GetStyle(w.handle()) & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_EQ(desktop().GetClassName(desktop().GetParent(Page().ServerWindow())), "Shell DocObject View");
  EXPECT_EQ(w.WebBrowserForPrint.width(), 0);
  // Right after start, ModalCatch is the only one of these timers running.
  EXPECT_TRUE(w.ModalCatch.Running());
  for (platform::Timer* t : {&w.Timer, &w.OneShotTimer, &w.CloseTimer, &w.AppTimer, &w.HotCornerTimer})
    EXPECT_FALSE(t->Running()) << t->name();
  EXPECT_FALSE(w.CommandHistoryCbx.visible());
  EXPECT_FALSE(w.Button1.visible());
  // Shown: blank pages first, then the start page, which has the focus.
  EXPECT_EQ(Page().LocationUrl(), "http://cbt/index.html");
  EXPECT_EQ(Page().DocumentBody(), "<html>exam</html>");
  EXPECT_EQ(w.WebBrowserForPrint.browser().LocationUrl(), "about:blank");
  EXPECT_EQ(w.WebBrowserForPrint.browser().Document()->BodyStyleRef().overflow_y, "hidden");
  EXPECT_EQ(desktop().GetFocus(), Page().ServerWindow());
}

TEST(BaseFormCreateTest, ControlWordByBrowserEngineRestoredAtDestroy) {
  struct Case {
    const char* version;
    uint16_t control_word;  // after FormCreate, from 0x023B before it
  } cases[] = {
      {"9.0.8112.16421", 0x133F},
      {"10.0.9200.16384", 0x133F},
      {"11.0.19041.0", 0x023F},  // only the exceptions get masked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    nlohmann::json ie{{"Version", c.version}, {"svcVersion", nullptr}};
    // A new machine is needed for each case, because the browser engine's version comes from the
    // profile's registry.
    testing_support::TestMachine tm(
        testing_support::ProfileWith({{"registry", {{"HKLM\\SOFTWARE\\Microsoft\\Internet Explorer", ie}}}}));
    CreateUnitSingletons();
    FpuState before = SaveFpuState();
    // Starting from a known control word makes the form's change, and its restore, visible.
    SetFpuControlWord(0x023B);  // zero divide unmasked
    FpuState unmasked = SaveFpuState();
    {
      TBaseForm form;
      EXPECT_EQ(GetFpuControlWord(), c.control_word);
      // MXCSR bits 7 to 12 are the six SSE exception masks; all of them must be set while the form
      // exists.
      EXPECT_EQ((SaveFpuState().mxcsr >> 7) & 0x3F, 0x3Fu);
    }
    EXPECT_EQ(GetFpuControlWord(), 0x023B);
    EXPECT_EQ(SaveFpuState().mxcsr, unmasked.mxcsr);
    // Puts the thread's FPU back as it was before the test, so later tests start unchanged.
    RestoreFpuState(before);
    FreeUnitSingletons();
  }
}

TEST_F(BaseFormTest, OnlyMessagesForThePageReachTheFilter) {
  std::vector<Hwnd> seen;
  MainForm->OnAppMessage = [&](Message& msg, bool&) { seen.push_back(msg.hwnd); };
  Hwnd page = Page().ServerWindow();
  for (Hwnd h : {page, desktop().GetParent(page), MainForm->WebBrowser.handle(), MainForm->handle()})
    desktop().PostMessage(h, WM_USER + 1);
  TMessageBoxForm box(MainForm->handle());
  desktop().PostMessage(box.Button1.handle(), WM_USER + 1);
  loop().ProcessMessages();
  // The page's server window and its parent reach the filter. The browser control, the main window
  // and the message box's button do not.
  EXPECT_EQ(seen, (std::vector<Hwnd>{page, desktop().GetParent(page)}));
}

TEST_F(BaseFormTest, KeysToTheMessageBoxAreNotFiltered) {
  TMessageBoxForm box(MainForm->handle());
  box.SetMessageInfo({"確認", "Q保存しますか", "はい", "いいえ"});
  box.Show();
  ASSERT_EQ(desktop().GetFocus(), box.Button1.handle());
  Down(VK_SHIFT);
  Down(VK_CONTROL);
  // Ctrl+Shift+F3 is held while Press sends F3.
  Press(kF3);  // the session's filter would raise "mode"
  Up(VK_CONTROL);
  Up(VK_SHIFT);
  Press(VK_F5);
  // Only the desktop cover's hook, which sees every key-down, answered the
  // administrator key; the page's filter saw neither key.
  EXPECT_EQ(Scripts(), (std::vector<std::string>{"if (cmd != null) cmd(\"mode\",3)"}));
  // Return still reaches the box and picks its first button.
  Press(VK_RETURN);
  EXPECT_EQ(box.modal_result(), TMessageBoxForm::kButton1);
}

TEST_F(BaseFormTest, AMessageBoxPushedBehindIsBroughtBackWithinTwoSeconds) {
  desktop().ShowWindow(desktop().FindWindow("Shell_TrayWnd"), SW_HIDE);  // as in an exam run
  TMessageBoxForm box(MainForm->handle());
  box.SetMessageInfo({"確認", "I終了します"});
  box.Show();
  // While the box is in front, two seconds pass without the log line.
  Advance(2000);
  EXPECT_EQ(LogCount("TBaseForm.ModalCatchTimer(I): メッセージボックスが裏面に隠れている"), 0);
  // A topmost window of another program now covers the box.
  OtherProgramInFront(true);
  ASSERT_NE(FrontWindow(), box.handle());
  Advance(2000);
  EXPECT_EQ(FrontWindow(), box.handle());
  EXPECT_TRUE(desktop().IsTopmost(box.handle()));
  // The count stays at 1, so a box already in front is not logged again.
  Advance(4000);  // in front now: nothing more to do
  EXPECT_EQ(LogCount("TBaseForm.ModalCatchTimer(I): メッセージボックスが裏面に隠れている"), 1);
}

TEST_F(BaseFormTest, AltF4NeverClosesTheMainWindow) {
  Chord({VK_MENU, VK_F4});
  EXPECT_TRUE(MainForm->visible());
  // The second Alt+F4 shows that Alt+F4 is refused even when the session allows closing.
  Exam->CanClose = true;
  Chord({VK_MENU, VK_F4});
  EXPECT_TRUE(MainForm->visible());
  EXPECT_FALSE(Exam->Finished());
}

TEST_F(BaseFormTest, ACloseIsRefusedUntilTheSessionAllowsIt) {
  // The close is posted, so it only takes effect when the loop processes messages.
  desktop().PostMessage(MainForm->handle(), WM_SYSCOMMAND, SC_CLOSE);
  loop().ProcessMessages();
  EXPECT_TRUE(MainForm->visible());
  Exam->CanClose = true;
  desktop().PostMessage(MainForm->handle(), WM_SYSCOMMAND, SC_CLOSE);
  loop().ProcessMessages();
  EXPECT_FALSE(MainForm->visible());
  EXPECT_TRUE(MainForm->closed());
  // Closing finished the exam and asked the loop to quit.
  EXPECT_TRUE(Exam->Finished());  // the session's exit work ran in the close query
  EXPECT_TRUE(loop().QuitRequested());
}

TEST_F(BaseFormTest, SystemCommandsPassTheHookFirst) {
  // The low four bits of a system command's wparam are used by the system, so the command is
  // masked before comparing. Only minimize is marked handled, which stops it.
  MainForm->OnSysCommand = [](Message& msg, bool& handled) { handled = (msg.wparam & 0xFFF0) == SC_MINIMIZE; };
  desktop().SendMessage(MainForm->handle(), WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_FALSE(desktop().IsIconic(MainForm->handle()));
  // The session's own hook marks nothing.
  NewSession(false);
  desktop().SendMessage(MainForm->handle(), WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_TRUE(desktop().IsIconic(MainForm->handle()));
}

TEST_F(BaseFormTest, OneShotFiresOnceAndMaySetTheNext) {
  std::vector<uint32_t> fired;
  // The second one-shot is set from inside the first, 300 ms after the first fires at 500 ms. It
  // therefore fires at start + 800, after which no timer is left running.
  std::function<void()> second = [&] { fired.push_back(tm_->clock().NowMs()); };
  uint32_t start = tm_->clock().NowMs();
  MainForm->SetOneShot(500, [&] {
    fired.push_back(tm_->clock().NowMs());
    MainForm->SetOneShot(300, second);
  });
  Advance(2000);
  EXPECT_EQ(fired, (std::vector<uint32_t>{start + 500, start + 800}));
  EXPECT_FALSE(MainForm->OneShotTimer.Running());
}

TEST_F(BaseFormTest, HotCornerTimerHidesTheSystemsEdgeWindows) {
  std::vector<Hwnd> windows;
  for (const char* cls : {"NativeHWNDHost", "ImmersiveSwitchList", "EdgeUiInputWndClass"}) {
    WindowSpec spec;
    spec.class_name = cls;
    spec.style = WS_VISIBLE;
    spec.process_id = 4;
    windows.push_back(desktop().CreateWindow(spec));
  }
  // The task bar is checked alongside the edge windows.
  windows.push_back(desktop().FindWindow("Shell_TrayWnd"));
  MainForm->HotCornerTimer.SetEnabled(true);
  Advance(30);
  for (Hwnd h : windows) EXPECT_FALSE(desktop().IsWindowVisible(h)) << desktop().GetClassName(h);
}

TEST_F(BaseFormTest, TheDebugConsoleRunsACommandAndShowsItsReply) {
  MainForm->CommandHistoryCbx.SetText("timerset 12");
  MainForm->CommandHistoryCbx.SetVisible(true);
  desktop().SetFocus(MainForm->CommandHistoryCbx.handle());
  // Return in the visible console box runs its text as a command. The reply goes to a plain
  // dialog, and "timerset 12" sets the exam's elapsed seconds to 12.
  Press(VK_RETURN);
  ASSERT_EQ(tm_->machine().shell().dialogs().size(), 1u);
  EXPECT_EQ(tm_->machine().shell().dialogs()[0].text, "true");
  EXPECT_EQ(tm_->machine().shell().dialogs()[0].kind, platform::DialogKind::Plain);  // no icon
  EXPECT_EQ(Exam->ElapsedSeconds, 12);
}

TEST_F(BaseFormTest, TheDataFolderButtonOpensTheLocalExamFolderInTheShell) {
  // The folder is the system's app-data folder with "zovavarar/" appended, opened with the shell's
  // "open" operation.
  MainForm->Button5.Click();
  auto& opened = tm_->machine().shell().opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].operation, "open");
  EXPECT_EQ(opened[0].file, tm_->machine().system().AppDataFolder() + "/zovavarar/");
  EXPECT_EQ(opened[0].show, SW_SHOWNORMAL);
}

TEST_F(BaseFormTest, AFailingHookIsLoggedAndTheLoopGoesOn) {
  MainForm->SetTimerHook([] { throw std::runtime_error("no document"); });
  MainForm->EnableTimerTick();
  Advance(400);
  // Two log lines in 400 ms show that the timer kept ticking after the hook threw.
  EXPECT_EQ(LogCount("TBaseForm.TimerTimer(E): no document"), 2);
}

}  // namespace

TEST_F(BaseFormTest, ShowingTheMainWindowInALockdownRunHidesTheTaskBarAgain) {
  Hwnd tray = desktop().FindWindow("Shell_TrayWnd");
  // A lockdown run hides the task bar again whenever the main window is shown; a debug run leaves
  // it as it is.
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug run" : "lockdown run");
    NewSession(debug);
    MainForm->Hide();
    desktop().ShowWindow(tray, SW_SHOW);  // brought back meanwhile
    MainForm->Show();
    EXPECT_EQ(desktop().IsWindowVisible(tray), debug);
  }
}
