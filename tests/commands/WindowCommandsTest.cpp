/*
 * Drives the window-related script commands through the session fixture's Command helper and
 * checks their replies, their log lines and the state they leave in the main form, the desktop,
 * the exam and the cover window. Commands that open a modal box are tested by posting a callback
 * to the fixture's loop before issuing the command, so the callback runs while the box's modal
 * loop pumps and can inspect or click the box. Delayed behaviour, such as the timed close, is
 * checked by moving the fixture's clock forward with Advance. KeepOnTop and CurrentMessageBox are
 * globals shared across tests, so a test that changes them puts them back.
 */
#include "commands/WindowCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SessionFixture.h"
#include "StandInControls.h"
#include "app/BaseForm.h"
#include "exam/Exam.h"
#include "exam/ViewControl.h"
#include "platform/Machine.h"
#include "windows/MessageBoxForm.h"

using namespace platform;
using testing_support::ControlsOf;
using testing_support::SessionFixture;

namespace {

class WindowCommandsTest : public SessionFixture {
 protected:
  // Runs `msgbox` with the prompt list while `act` runs on the open box.
  std::string MsgBox(std::vector<std::string> prompts, std::function<void(TMessageBoxForm&)> act) {
    // The callback is queued before the command starts, so it runs only once the box's modal loop
    // pumps posted work. If no box is open by then, the assertion returns from the lambda and act
    // is skipped.
    loop().Post([act] {
      ASSERT_NE(CurrentMessageBox, nullptr);
      act(*CurrentMessageBox);
    });
    // Command blocks until the box closes, so its reply is the number that ended the box.
    return Command("msgbox", std::move(prompts));
  }
  static void ClickButton(Button& b) {
    // The click goes by handle through the machine's desktop, so the box reacts as it would to
    // input rather than to a direct call on the button.
    Machine::Current().desktop().Click(b.handle(), Point{5, 5});
  }
};

TEST_F(WindowCommandsTest, MsgBoxWithTitleAndTextShowsOneOkButton) {
  std::vector<std::string> buttons;
  // With only a title and a text, no button captions are given, and the box is expected to show a
  // single OK button.
  std::string reply = MsgBox({"確認", "I試験を終了します"}, [&](TMessageBoxForm& box) {
    // Collects the captions of the visible buttons in button order, so hidden buttons do not
    // count.
    for (Button* b : {&box.Button1, &box.Button2, &box.Button3})
      if (b->visible()) buttons.push_back(b->caption());
    // The box must be owned by the main form.
    EXPECT_EQ(box.owner(), MainForm->handle());
    ClickButton(box.Button1);
  });
  EXPECT_EQ(reply, "1");
  EXPECT_EQ(buttons, (std::vector<std::string>{"OK"}));
  // Once the box has closed, the current-box pointer is cleared.
  EXPECT_EQ(CurrentMessageBox, nullptr);
  auto log = LogMessages();
  std::vector<std::string> own;
  // Keeps only this command's own lines, because other entries may be logged between them.
  for (auto& m : log)
    if (m.starts_with("Cmd_msgbox")) own.push_back(m);
  // The modal result 1001 of the first button is turned into the reply 1 before the box is
  // released.
  EXPECT_EQ(own, (std::vector<std::string>{"Cmd_msgbox(I): 引数チェックParams.Count:=2", "Cmd_msgbox(I): MsgForm作成",
                                           "Cmd_msgbox(I): MsgForm.ShowModal",
                                           "Cmd_msgbox(I): MsgForm.ShowModal := 1001",
                                           "Cmd_msgbox(I): MsgFormの戻り値 Result:=1", "Cmd_msgbox(I): MsgForm解放"}));
}

TEST_F(WindowCommandsTest, MsgBoxRepliesWithThePressedButton) {
  // Three captions give three buttons. Pressing the third makes the reply its position, 3.
  std::string reply = MsgBox({"確認", "Q保存しますか", "はい", "いいえ", "*キャンセル"},
                             [](TMessageBoxForm& box) { ClickButton(box.Button3); });
  EXPECT_EQ(reply, "3");
}

TEST_F(WindowCommandsTest, MsgBoxCloseEndsTheOpenBox) {
  // A msgboxclose issued while the box is open ends it with reply 4, a number no button in these
  // tests produces.
  std::string reply = MsgBox({"確認", "I待機中"}, [this](TMessageBoxForm&) { EXPECT_EQ(Command("msgboxclose"), "true"); });
  EXPECT_EQ(reply, "4");
  EXPECT_EQ(Command("msgboxclose"), "true");  // none open: nothing to do
}

TEST_F(WindowCommandsTest, ABoxOpenedOverAnotherHandsTheCloseBackWhenItEnds) {
  std::string inner;
  // Opens a second box from inside the first one. While the inner box is open it replaces
  // CurrentMessageBox, and closing it must restore the outer box.
  std::string outer = MsgBox({"一", "I外側"}, [&](TMessageBoxForm& first) {
    inner = MsgBox({"二", "I内側"}, [](TMessageBoxForm& second) { ClickButton(second.Button1); });
    // Because the pointer is back on the outer box, the msgboxclose that follows reaches the outer
    // box and gives it reply 4.
    EXPECT_EQ(CurrentMessageBox, &first);
    Command("msgboxclose");
  });
  EXPECT_EQ(inner, "1");
  EXPECT_EQ(outer, "4");
}

TEST_F(WindowCommandsTest, CloseClosesTheMainWindowOneSecondLater) {
  // With no argument, close answers at once, allows closing, does not keep the folders, shows the
  // wait cursor and leaves no modal catch running.
  EXPECT_EQ(Command("close"), "true");
  EXPECT_TRUE(Exam->CanClose);
  EXPECT_FALSE(Exam->KeepFolders);
  EXPECT_EQ(desktop().ProgramCursor(), IDC_WAIT);
  EXPECT_FALSE(MainForm->ModalCatch.Running());
  // The window closes exactly 1000 ms later: at 999 ms it is still visible, and one more
  // millisecond closes it.
  Advance(999);
  EXPECT_TRUE(MainForm->visible());
  Advance(1);
  EXPECT_TRUE(MainForm->closed());
  EXPECT_TRUE(Exam->Finished());
  // Without kept folders, the result folder is emptied on close.
  EXPECT_TRUE(std::filesystem::is_empty(Exam->ResultFolder));
}

TEST_F(WindowCommandsTest, CloseFalseKeepsTheWorkingFolders) {
  // Writes an answer file first, so that close false can be seen to leave it in place.
  std::ofstream(Exam->ResultFolder + "/answer.txt") << "q1=a\r\n";
  Command("close", {"false"});
  Advance(1000);
  EXPECT_TRUE(MainForm->closed());
  EXPECT_TRUE(std::filesystem::exists(Exam->ResultFolder + "/answer.txt"));
}

TEST_F(WindowCommandsTest, DebugShowsTheConsoleAndAllowsTaskSwitching) {
  auto& task_switch = tm_->machine().task_switch();
  // Task switching is blocked first, so that debug on is seen to lift the block.
  task_switch.DisableTaskSwitch();
  // The replies show how the parameters are taken: a lone on succeeds, a lone off fails, and two
  // parameters turn the mode off whether the second is off or anything else.
  EXPECT_EQ(Command("debug", {"on"}), "true");
  EXPECT_FALSE(task_switch.SwitchingBlocked());
  EXPECT_TRUE(MainForm->CommandHistoryCbx.visible());
  EXPECT_TRUE(MainForm->Button1.visible());
  EXPECT_EQ(Command("debug", {"x", "off"}), "true");
  EXPECT_TRUE(task_switch.SwitchingBlocked());
  EXPECT_FALSE(MainForm->CommandHistoryCbx.visible());
  EXPECT_EQ(Command("debug", {"off"}), "false");  // the second parameter is missing
  EXPECT_EQ(Command("debug", {"x", "y"}), "true");
  EXPECT_TRUE(task_switch.SwitchingBlocked());
}

TEST_F(WindowCommandsTest, VersionIsTheProgramsFileVersion) {
  // Before any resource is registered, the reply is the machine's default file version.
  EXPECT_EQ(Command("version"), "1.0.0.0");
  VersionResource english;
  // The resource registered for the program's own executable carries only an English translation.
  // The command then answers false and logs an error.
  english.translations = {{0x0409, 0x04B0}};
  english.SetString("FileVersion", "2.0.0.0");
  tm_->machine().versions().RegisterResource(tm_->system().ExecutablePath(), english);
  EXPECT_EQ(Command("version"), "false");
  auto log = LogMessages();
  EXPECT_EQ(log.back(), "version end(E): エラー発生! アサートの? (CommandControl)");
}

TEST_F(WindowCommandsTest, CaptionSetsTheMainWindowsCaption) {
  // The caption may hold non-ASCII text. Without an argument, the command fails.
  EXPECT_EQ(Command("caption", {"Tessera 模擬試験"}), "true");
  EXPECT_EQ(MainForm->caption(), "Tessera 模擬試験");
  EXPECT_EQ(Command("caption"), "false");
}


// ---- The main window's view, size, visibility and z-order ------------------

struct ModeCase {
  // The parameter given to windowmode, the reply expected and the main window's rectangle after
  // the command.
  const char* mode;
  const char* reply;
  Rect bounds;  // the main window's afterwards
};

TEST_F(WindowCommandsTest, WindowModeTakesExactlyFullOrFloat) {
  Rect before = desktop().GetWindowRect(MainForm->handle());
  // The floating rectangle is centred on the 1920x1080 desktop: (1920-511)/2 = 704 and
  // (1080-382)/2 = 349. A rejected mode leaves the previous step's full-screen bounds, so these
  // cases depend on their order.
  for (const ModeCase& c : {ModeCase{"float", "true", Rect{704, 349, 704 + 511, 349 + 382}},
                            ModeCase{"full", "true", Rect{0, 0, 1920, 1080}},
                            // The comparison is exact: capitals change nothing.
                            ModeCase{"FULL", "false", Rect{0, 0, 1920, 1080}},
                            ModeCase{"Float", "false", Rect{0, 0, 1920, 1080}}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Command("windowmode", {c.mode}), c.reply);
    EXPECT_EQ(desktop().GetWindowRect(MainForm->handle()), c.bounds);
  }
  // Confirms the window did not start at full screen, so the full step is a real change.
  EXPECT_NE(before, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(desktop().GetForegroundWindow(), MainForm->handle());
  // windowmode fails without a parameter.
  EXPECT_EQ(Command("windowmode"), "false");
}

TEST_F(WindowCommandsTest, HideThenShowBringsBackAFloatingWindow) {
  // In the default exam mode, hide collapses the window to 0x0 with no border instead of
  // minimising it. show then brings back the centred floating rectangle and the sizeable border.
  EXPECT_EQ(Command("hide"), "true");
  EXPECT_EQ(MainForm->width(), 0);
  EXPECT_EQ(MainForm->height(), 0);
  EXPECT_EQ(MainForm->border_style(), BorderStyle::None);
  EXPECT_EQ(Command("show"), "true");
  EXPECT_EQ(desktop().GetWindowRect(MainForm->handle()), (Rect{704, 349, 704 + 511, 349 + 382}));
  EXPECT_EQ(MainForm->border_style(), BorderStyle::Sizeable);
  EXPECT_TRUE(MainForm->visible());
}

TEST_F(WindowCommandsTest, HideMinimisesBesideAnOfficeApplication) {
  // With ExamMode set to 3, hide minimises instead, and restoring gives back exactly the earlier
  // rectangle.
  Exam->ExamMode = 3;
  Rect before = desktop().GetWindowRect(MainForm->handle());
  EXPECT_EQ(Command("hide"), "true");
  EXPECT_TRUE(desktop().IsIconic(MainForm->handle()));
  desktop().ShowWindow(MainForm->handle(), SW_RESTORE);
  EXPECT_EQ(desktop().GetWindowRect(MainForm->handle()), before);
}

TEST_F(WindowCommandsTest, WindowSizeFramesThePageAndPlacesItNearTheCentredArea) {
  ControlsOf(desktop()).SetSystemMetric(SM_CYCAPTION, 23);
  ControlsOf(desktop()).SetSystemMetric(SM_CXSIZEFRAME, 4);
  ControlsOf(desktop()).SetSystemMetric(SM_CYSIZEFRAME, 5);
  EXPECT_EQ(Command("windowsize", {"800", "600"}), "true");
  // Worked numbers: left = (1920-1024)/2+10 = 458 and top = (1080-768)/2+10 = 166. The width adds
  // twice the value set for SM_CYSIZEFRAME, 800+10 = 810. The height adds the caption and twice
  // the SM_CXSIZEFRAME value, 23+600+8 = 631.
  int left = (1920 - 1024) / 2 + 10, top = (1080 - 768) / 2 + 10;
  EXPECT_EQ(desktop().GetWindowRect(MainForm->handle()), (Rect{left, top, left + 800 + 2 * 5, top + 23 + 600 + 2 * 4}));
  // The sized view takes the stored size; beside an Office application the
  // window keeps at least that width and a page 170 high.
  Command("show");
  // View mode 2 brings the window back to the stored 810x631.
  ViewControl->SetViewMode(2);
  EXPECT_EQ(MainForm->width(), 810);
  EXPECT_EQ(MainForm->height(), 631);
  Exam->ExamMode = 3;
  // Asking for 300x100 keeps the width at 810 and raises the height to caption + 170 + frames,
  // 23+170+8 = 201.
  MainForm->SetBounds(left, top, 300, 100);
  EXPECT_EQ(MainForm->width(), 810);
  EXPECT_EQ(MainForm->height(), 23 + 170 + 8);
}

TEST_F(WindowCommandsTest, WindowSizeFailsOnAMissingMetricOrANonNumber) {
  struct Case {
    int metric;
    std::vector<std::string> params;
    const char* logged;
  };
  for (const Case& c : {Case{SM_CYCAPTION, {"800", "600"}, "Cmd_windowsize error: SM_CYCAPTION"},
                        Case{SM_CXSIZEFRAME, {"800", "600"}, "Cmd_windowsize error: SM_CXSIZEFRAME"},
                        Case{SM_CYSIZEFRAME, {"800", "600"}, "Cmd_windowsize error: SM_CYSIZEFRAME"},
                        Case{-1, {"800", "wide"}, "'wide' is not a valid integer value"},
                        Case{-1, {"800"}, "List index out of bounds (1)"}}) {
    SCOPED_TRACE(c.logged);
    // Each case sets one metric to zero, which must count as missing, and sets the others to 4.
    // The -1 cases match no metric, so all three stay at 4 and only the parameters fail.
    for (int m : {SM_CYCAPTION, SM_CXSIZEFRAME, SM_CYSIZEFRAME}) ControlsOf(desktop()).SetSystemMetric(m, m == c.metric ? 0 : 4);
    Rect before = desktop().GetWindowRect(MainForm->handle());
    EXPECT_EQ(Command("windowsize", c.params), "false");
    // On failure, the window keeps its rectangle.
    EXPECT_EQ(desktop().GetWindowRect(MainForm->handle()), before);
    // The last log line carries the error text after a fixed prefix. A single parameter fails with
    // the list-index message.
    EXPECT_EQ(LogMessages().back(), std::string("windowsize end(E): エラー発生! ") + c.logged);
  }
}

TEST_F(WindowCommandsTest, ZOrderFixedPinsUnpinsOrTogglesAndAlwaysAnswersFalse) {
  // KeepOnTop is a global. It starts false here and is reset at the end so that other tests are
  // not affected.
  KeepOnTop = false;
  struct Step {
    std::vector<std::string> params;
    bool topmost;
  };
  // Each step sees the state the previous one left, so the expected topmost values hold only in
  // this order. Whatever the parameter, the reply is false.
  for (const Step& s : {Step{{"true"}, true}, Step{{"FALSE"}, false}, Step{{"x"}, false},  // toggled off
                        Step{{"x"}, true}, Step{{}, true}, Step{{"False"}, false}, Step{{"TRUE"}, true}}) {
    SCOPED_TRACE(s.params.empty() ? "(none)" : s.params[0]);
    EXPECT_EQ(Command("zorderfixed", s.params), "false");
    EXPECT_EQ(desktop().IsTopmost(MainForm->handle()), s.topmost);
  }
  // Restores the global for tests that follow.
  KeepOnTop = false;
}

TEST_F(WindowCommandsTest, TaskBarShowsOnTrueInAnyCaseAndHidesOtherwise) {
  // The task bar is found by its shell window class.
  Hwnd tray = desktop().FindWindow(std::string("Shell_TrayWnd"));
  // Any text other than true in some case hides the bar, and True in any case shows it.
  EXPECT_EQ(Command("taskbar", {"off"}), "true");
  EXPECT_FALSE(desktop().IsWindowVisible(tray));
  EXPECT_EQ(Command("taskbar", {"True"}), "true");
  EXPECT_TRUE(desktop().IsWindowVisible(tray));
  // Without a task bar the operation fails and says so.
  desktop().DestroyWindow(tray);
  // With the tray window gone, the reply is the text error rather than false.
  EXPECT_EQ(Command("taskbar", {"true"}), "error");
}

// ---- The desktop cover --------------------------------------------------------

TEST_F(WindowCommandsTest, CoverDesktopShowsOrClosesTheCover) {
  TCoverWindow* cover = MainForm->CoverWindow(false);
  ASSERT_NE(cover, nullptr);
  // The cover is read through Form to reach its visibility.
  Form& form = dynamic_cast<Form&>(*cover);
  // Only the exact lowercase true shows the cover. no and TRUE both close it, unlike taskbar,
  // which takes true in any case.
  EXPECT_EQ(Command("coverdesktop", {"no"}), "true");
  EXPECT_FALSE(form.visible());
  EXPECT_EQ(Command("coverdesktop", {"true"}), "true");
  EXPECT_TRUE(form.visible());
  // Showing the cover leaves the main form as the foreground window.
  EXPECT_EQ(desktop().GetForegroundWindow(), MainForm->handle());  // still behind
  EXPECT_EQ(Command("coverdesktop", {"TRUE"}), "true");
  EXPECT_FALSE(form.visible());
  EXPECT_EQ(Command("coverdesktop"), "false");
}

TEST_F(WindowCommandsTest, ChangeColorPaintsTheCover) {
  Form& cover = dynamic_cast<Form&>(*MainForm->CoverWindow(false));
  struct Case {
    const char* n;
    const char* reply;
    Color color;
  };
  // A successful changecolor replies with an empty string. A non-number or an empty parameter
  // answers false and keeps the previous step's colour. In this table, 7 and 0 give the same
  // colour.
  for (const Case& c : {Case{"1", "", Rgb(252, 254, 203)}, Case{"2", "", Rgb(254, 203, 211)},
                        Case{"blue", "false", Rgb(254, 203, 211)}, Case{"7", "", Rgb(0, 112, 160)},
                        Case{"1", "", Rgb(252, 254, 203)}, Case{"", "false", Rgb(252, 254, 203)},
                        Case{"0", "", Rgb(0, 112, 160)}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Command("changecolor", {c.n}), c.reply);
    EXPECT_EQ(cover.color(), c.color);
  }
}

}  // namespace
