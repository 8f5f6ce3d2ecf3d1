// The exam timer and the input filter of the session, driven through the
// main window as the page and the candidate drive them.

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "StandInControls.h"
#include "app/BaseForm.h"
#include "commands/CommandControl.h"
#include "exam/Exam.h"

using namespace platform;
using testing_support::ControlsOf;
using testing_support::SessionFixture;

namespace {

// Windows function-key codes are consecutive, so F1 + 2 is F3.
constexpr int kF3 = VK_F1 + 2;

// The script the session runs in the page for a named event, which is what Scripts() records.
std::string Event(const std::string& name, const std::string& args) { return PageEventScript(name, args); }

class ExamTimerTest : public SessionFixture {
 protected:
  // Matches a whole log message exactly; a substring does not count.
  bool Logged(const std::string& message) {
    auto m = LogMessages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }
};

// Start sends the current value (90) at once. The next event comes only when a full second has
// passed: none at 999 ms, 91 at 1000 ms, then 92 and 93 over the next 2000 ms, four scripts in
// all.
TEST_F(ExamTimerTest, TimerSetThenStartSendsAtOnceAndOnEachNewSecond) {
  EXPECT_EQ(Command("timerset", {"90"}), "true");
  EXPECT_EQ(Command("timerstart"), "true");
  EXPECT_EQ(Scripts(), (std::vector<std::string>{"if (cmd != null) cmd(\"timer\",90)"}));
  Advance(999);
  EXPECT_EQ(Scripts().size(), 1u);
  Advance(1);
  EXPECT_EQ(Scripts().back(), Event("timer", "91"));
  EXPECT_TRUE(Logged("CBT.TimerHandler(I): elapsed time. 91秒"));
  Advance(2000);
  EXPECT_EQ(Scripts().back(), Event("timer", "93"));
  EXPECT_EQ(Scripts().size(), 4u);  // one event per second, not per tick
}

// Stopping keeps the count at 5 through three idle seconds; starting again resends 5 at once and
// counts on from there.
TEST_F(ExamTimerTest, StoppingFreezesTheSecondsAndStartingResumes) {
  Command("timerstart");
  Advance(5000);
  EXPECT_EQ(Command("timerget"), "{\"enabled\":true,\"value\":\"5\"}");
  EXPECT_EQ(Command("timerstop"), "true");
  Advance(3000);
  EXPECT_EQ(Command("timerget"), "{\"enabled\":false,\"value\":\"5\"}");
  Command("timerstart");
  EXPECT_EQ(Scripts().back(), Event("timer", "5"));
  Advance(1000);
  EXPECT_EQ(Scripts().back(), Event("timer", "6"));
}

// A set while running replaces the count: from 3 it becomes 60, and the next second sends 61.
TEST_F(ExamTimerTest, TimerSetWhileRunningGoesOnFromTheNewValue) {
  Command("timerstart");
  Advance(3000);
  Command("timerset", {"60"});
  Advance(1000);
  EXPECT_EQ(Scripts().back(), Event("timer", "61"));
}

// Text, an empty string, trailing letters, a decimal and a value beyond 32-bit range (99999999999
// > 2147483647) are all refused, as is a missing parameter; a negative whole number is accepted
// and stored as is.
TEST_F(ExamTimerTest, TimerSetTakesOnlyWholeNumbers) {
  for (const char* value : {"x", "", "12abc", "1.5", "99999999999"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Command("timerset", {value}), "false");
  }
  EXPECT_EQ(Command("timerset"), "false");
  EXPECT_TRUE(Logged("timerset end(E): エラー発生! 'x' is not a valid integer value"));
  EXPECT_EQ(Command("timerset", {"-3"}), "true");
  EXPECT_EQ(Exam->ElapsedSeconds, -3);
}

// If the page cannot run the script, the start answers "false".
TEST_F(ExamTimerTest, ATimerStartWithoutAPageAnswersFalse) {
  ControlsOf(Page()).FailNextScript("no document");
  EXPECT_EQ(Command("timerstart"), "false");
}

// On the default profile the tick shows a hidden main window again. Caps Lock is pushed only in
// exam mode 1 and only when its state changes: the timer's first event, then true, then nothing
// while it stays on, then false makes three scripts.
TEST_F(ExamTimerTest, TheTickShowsTheWindowAgainAndPushesCapsLockInATypingTest) {
  Command("timerstart");
  desktop().ShowWindow(MainForm->handle(), SW_HIDE);
  desktop().SetKeyToggled(VK_CAPITAL, true);
  Advance(200);
  EXPECT_TRUE(MainForm->visible());  // the default PC reports Windows 10, read as 7
  EXPECT_EQ(Scripts().size(), 1u);  // Caps Lock only matters in a typing test
  Exam->ExamMode = 1;
  Advance(200);
  EXPECT_EQ(Scripts().back(), "capsLockStatus(true)");
  Advance(200);
  desktop().SetKeyToggled(VK_CAPITAL, false);
  Advance(200);
  EXPECT_EQ(Scripts().back(), "capsLockStatus(false)");
  EXPECT_EQ(Scripts().size(), 3u);
}

// A Vista profile (6.0), where the tick does not bring the main window back.
class ExamTimerVistaTest : public SessionFixture {
  platform::MachineProfile Profile() override {
    return testing_support::ProfileWith({{"windows", {{"major", 6}, {"minor", 0}}}});
  }
};

TEST_F(ExamTimerVistaTest, TheTickLeavesAHiddenWindowAloneElsewhere) {
  Command("timerstart");
  desktop().ShowWindow(MainForm->handle(), SW_HIDE);
  Advance(400);
  EXPECT_FALSE(MainForm->visible());
}

// What a key does in the page: whether its key-down and its character
// reach the page, and the scripts it raises (the administrator keys raise
// theirs twice: the desktop cover's hook answers them as well).
struct KeyCase {
  const char* what;
  int exam_mode;
  // Keys pressed before the tested key and still held down when it is pressed.
  std::vector<int> held;
  int key;
  bool key_reaches_page;
  bool char_reaches_page;
  // The scripts expected in order; the administrator keys appear twice.
  std::vector<std::string> scripts;
};

class ExamFilterTest : public SessionFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ExamFilterTest, Key) {
  const KeyCase& c = GetParam();
  Exam->ExamMode = c.exam_mode;
  // The load count is taken before any key so that a reload caused by a key would show.
  int loads = Page().loads();
  for (int vk : c.held) Down(vk);
  Down(c.key);
  std::vector<int> keys = PageKeyDowns();
  std::vector<int> chars = PageChars();
  // The key must reach the page exactly once; a key delivered twice counts as not reaching it.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), c.key) == 1, c.key_reaches_page);
  EXPECT_EQ(!chars.empty(), c.char_reaches_page);
  EXPECT_EQ(Scripts(), c.scripts);
  EXPECT_EQ(Page().loads(), loads);  // nothing reloads the page
}

const int kShift = VK_SHIFT, kCtrl = VK_CONTROL;
// Ctrl+Shift+F3 raises mode 3 whatever the exam mode.
const std::string kMode3 = "if (cmd != null) cmd(\"mode\",3)";

INSTANTIATE_TEST_SUITE_P(
    Keys, ExamFilterTest,
    ::testing::Values(KeyCase{"F5", 0, {}, VK_F5, false, false, {}},
                      KeyCase{"a letter while F5 is held", 0, {VK_F5}, 'A', false, false, {}},
                      KeyCase{"Backspace", 0, {}, VK_BACK, true, true, {}},
                      KeyCase{"a letter", 0, {}, 'A', true, true, {}},
                      KeyCase{"Shift+0", 0, {kShift}, '0', true, false, {}},
                      KeyCase{"Tab, the browser's own", 0, {}, VK_TAB, false, false, {}},
                      KeyCase{"Ctrl+Shift+F3", 0, {kShift, kCtrl}, kF3, false, false, {kMode3, kMode3}},
                      KeyCase{"Ctrl+Shift+F3 typing", 1, {kShift, kCtrl}, kF3, false, false, {kMode3, kMode3}},
                      KeyCase{"Tab typing", 1, {}, VK_TAB, false, false, {}},
                      KeyCase{"Windows key typing", 1, {}, VK_LWIN, false, false, {}},
                      KeyCase{"input-method key typing", 1, {}, VK_PROCESSKEY, false, false, {}},
                      KeyCase{"Backspace typing", 1, {}, VK_BACK, false, false, {}},
                      KeyCase{"Shift+0 typing", 1, {kShift}, '0', false, false, {}},
                      KeyCase{"a letter typing", 1, {}, 'A', true, false, {}}),
    [](const auto& info) {
      std::string name;
      // Every character that is not alphanumeric becomes "_", because test names allow only
      // letters, digits and underscores; "a letter while F5 is held" becomes
      // "a_letter_while_F5_is_held". The cast keeps isalnum defined for bytes above 127.
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// With F3 and then F1 held under Ctrl+Shift, the mode sent is 1, the lowest function key held, and
// the administrator message is logged.
TEST_F(ExamTimerTest, CtrlShiftFunctionKeySendsModeWithTheLowestKeyHeld) {
  Down(VK_SHIFT);
  Down(VK_CONTROL);
  Down(kF3);
  Down(VK_F1);
  EXPECT_EQ(Scripts().back(), Event("mode", "1"));
  EXPECT_TRUE(Logged("TExam:管理者モードコマンドを受け取りました"));
}

// Right-button down and double-click never reach the page in a normal session; after
// NewSession(true) turns on debug mode, both arrive.
TEST_F(ExamTimerTest, ARightClickIsSwallowedUnlessInDebugMode) {
  Hwnd page = Page().ServerWindow();
  auto right_clicks = [&] {
    int n = 0;
    for (const auto& m : Page().page_input()) n += m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONDBLCLK;
    return n;
  };
  desktop().PostMessage(page, WM_RBUTTONDOWN, 2, 0);
  desktop().PostMessage(page, WM_RBUTTONDBLCLK, 2, 0);
  loop().ProcessMessages();
  EXPECT_EQ(right_clicks(), 0);
  NewSession(true);
  desktop().PostMessage(page, WM_RBUTTONDOWN, 2, 0);
  desktop().PostMessage(page, WM_RBUTTONDBLCLK, 2, 0);
  loop().ProcessMessages();
  EXPECT_EQ(right_clicks(), 2);
}

}  // namespace
