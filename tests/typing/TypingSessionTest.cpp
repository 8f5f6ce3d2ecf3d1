// Typing tests in the running client: appopen/appclose with "typing",
// typed characters and keys through the session's input filter, the input
// method, and imeconf.

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "TypingFixture.h"
#include "app/BaseForm.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "platform/Machine.h"

using namespace platform;
using testing_support::SessionFixture;
using testing_support::Kana;
using testing_support::Kanji;
using testing_support::Red;
using ScriptList = std::vector<std::string>;

namespace {

std::string Event(const std::string& name, const std::string& args = "") {
  return args.empty() ? "if (cmd != null) cmd(\"" + name + "\")" : "if (cmd != null) cmd(\"" + name + "\"," + args + ")";
}

// The first question of the kana item, "`日本`にほん`ご".
const ScriptList kFirstKanaQuestion{Event("clearAll"), Kana(0, "に"), Kana(1, "ほ"), Kana(2, "ん"),
                                 Kanji(0, "日本", 3), Kana(3, "こ"), Kana(4, "゛"), Kanji(1, "ご", 2)};

class TypingSessionTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(HttpResources->LoadFromFolder(TESSERA_SOURCE_DIR "/tests/typing/data"));
  }
  Ime& ime() { return tm_->machine().ime(); }
  Hwnd PageWindow() { return MainForm->WebBrowser.browser().ServerWindow(); }
  // Characters typed as UTF-16 codes, each delivered before the next.
  void TypeChars(const std::u16string& text) {
    for (char16_t c : text) {
      desktop().TypeChar(c);
      loop().ProcessMessages();
    }
  }
  // The scripts since the last call.
  ScriptList NewScripts() {
    // Copies the scripts from index seen_ to the end, then moves seen_ to the current size, so a
    // second call with nothing new in between returns an empty list.
    ScriptList all = Scripts();
    ScriptList fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // Sets typingmode before appopen because the mode is sent with its own command first. Returns
  // the reply text of appopen, which the tests compare with "true" or "false".
  std::string OpenTyping(const std::string& mode, const std::string& item) {
    Command("set", {"typingmode", mode});
    return Command("appopen", {"typing", item});
  }
  // The number of scripts NewScripts has already returned. It starts at zero, so the first call
  // returns every script since the session began.
  size_t seen_ = 0;
};

TEST_F(TypingSessionTest, AppopenTypingClosesTheInputMethodTurnsCapsLockOffAndStartsTheEngine) {
  ime().SendControl(IMC_OPENSTATUSWINDOW, 0);
  ime().SetOpenStatus(PageWindow(), true);
  desktop().SetKeyToggled(VK_CAPITAL, true);

  // Mode "2" with item KANA1 opens the kana engine, and the session's ExamMode goes from 0 to 1,
  // as the log lines checked below also record.
  EXPECT_EQ(OpenTyping("2", "KANA1"), "true");
  EXPECT_EQ(Exam->ExamMode, 1);
  EXPECT_FALSE(ime().open());
  EXPECT_FALSE(ime().status_window_visible());
  EXPECT_EQ(ime().conversion(), 0x19u);
  EXPECT_EQ(ime().sentence(), 8u);
  EXPECT_EQ(desktop().GetFocus(), PageWindow());
  // The CapsLock state is checked only after a message-loop pass. The test expects exactly one
  // VK_CAPITAL key-down to have reached the page by then.
  loop().ProcessMessages();
  EXPECT_FALSE(desktop().GetAsyncKeyState(VK_CAPITAL) & KEY_TOGGLED);
  auto keys = PageKeyDowns();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_CAPITAL), 1);

  // The typecount script arrives at once. The question arrives only at 1000 ms: nothing at 999,
  // then all eight question scripts after one more millisecond.
  EXPECT_EQ(NewScripts(), ScriptList{Event("typecount", "0")});
  Advance(999);
  EXPECT_TRUE(NewScripts().empty());
  Advance(1);
  EXPECT_EQ(NewScripts(), kFirstKanaQuestion);

  auto log = LogMessages();
  // The two ExamMode lines must directly follow the start line, so at[1] and at[2] read the next
  // two log entries.
  auto at = std::find(log.begin(), log.end(), "Cmd_appopen(I): typing mode を開始します!");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(at[1], "Cmd_appopen(I): 現在の試験モード Exam.ExamMode:=0");
  EXPECT_EQ(at[2], "Cmd_appopen(I): 次の試験モード ExamMode:=1");
}

TEST_F(TypingSessionTest, KanaKeysReachTheEngineAndNeverThePage) {
  OpenTyping("2", "KANA1");
  Advance(1000);
  NewScripts();
  // ﾆ ﾎ ﾝ ｺ and the voiced mark, Tab and a wrong key in between.
  TypeChars(u"\uFF86\uFF8E\uFF9D");
  Press(VK_TAB);
  TypeChars(u"\uFF71\uFF7A\uFF9E");
  // Each correct kana raises typecount and turns its cell red, and a kanji cell turns red once its
  // last kana is done. For example, kanji0 covers three kana, so it turns red right after kana2.
  // Tab and the wrong key add nothing. The voiced mark turns kana4 red without a new count. After
  // the last unit, the next question starts with a bare clearAll().
  EXPECT_EQ(NewScripts(),
            (ScriptList{Event("typecount", "1"), Red("kana0"), Event("typecount", "2"), Red("kana1"),
                     Event("typecount", "3"), Red("kana2"), Red("kanji0"), Event("typecount", "4"), Red("kana3"),
                     Red("kana4"), Red("kanji1"), "clearAll()", Kana(0, "は"), Kana(1, "゜"), Kanji(0, "ぱ", 2),
                     Kana(2, "ん"), Kanji(1, "ん", 1), Kana(3, "を"), Kanji(2, "を", 1), Kana(4, "か"),
                     Kanji(3, "か", 1), Kana(5, "う"), Kanji(4, "う", 1)}));
  // ﾊ ﾟ ﾝ, Backspace, を by Shift+0, ｶ ｳ.
  TypeChars(u"\uFF8A\uFF9F\uFF9D");
  // Backspace between ﾝ and を adds no script. The count goes straight from 6 to 7.
  Press(VK_BACK);
  Chord({VK_SHIFT, '0'});
  TypeChars(u"\uFF76\uFF73");
  EXPECT_EQ(NewScripts(), (ScriptList{Event("typecount", "5"), Red("kana0"), Red("kana1"), Red("kanji0"),
                                   Event("typecount", "6"), Red("kana2"), Red("kanji1"), Event("typecount", "7"),
                                   Red("kana3"), Red("kanji2"), Event("typecount", "8"), Red("kana4"), Red("kanji3"),
                                   Event("typecount", "9"), Red("kana5"), Red("kanji4")}));
  // No typed character reaches the page, and neither do the Tab or Backspace key-downs.
  EXPECT_TRUE(PageChars().empty());
  auto keys = PageKeyDowns();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_TAB), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_BACK), 0);
}

// A second appopen while the engine runs answers "true" and keeps the same engine object. No time
// is advanced, so the only script is the first typecount.
TEST_F(TypingSessionTest, OpeningTheTypingModeTwiceCreatesOneEngine) {
  OpenTyping("3", "EN1");
  TTypingInput* engine = Exam->Typing.get();
  ASSERT_NE(engine, nullptr);
  ime().SetOpenStatus(PageWindow(), true);
  EXPECT_EQ(Command("appopen", {"typing", "KANA1"}), "true");
  EXPECT_EQ(Exam->Typing.get(), engine);
  EXPECT_TRUE(ime().open());  // the same mode changes nothing
  EXPECT_EQ(NewScripts(), ScriptList{Event("typecount", "0")});
}

TEST_F(TypingSessionTest, EnglishCharactersWithoutASingleByteFormAreDropped) {
  OpenTyping("3", "EN1");
  Advance(1000);
  // Mode "3" with EN1 shows one romaji cell per character, with the space shown as &nbsp;.
  EXPECT_EQ(NewScripts(), (ScriptList{Event("typecount", "0"), Event("clearAll"), "addRomaji(\"romaji0\",\"a\")",
                                   "addRomaji(\"romaji1\",\"&nbsp;\")", "addRomaji(\"romaji2\",\"b\")"}));
  // The full-width a and あ are dropped. Only the half-width a matches romaji0. Here the red comes
  // before the count, the reverse of the kana order.
  TypeChars(u"\uFF41\u3042a");  // full-width a, あ, a
  EXPECT_EQ(NewScripts(), (ScriptList{Red("romaji0"), Event("typecount", "1")}));
}

TEST_F(TypingSessionTest, WithoutAnEngineKeysAreSwallowedAndIgnored) {
  struct Case {
    const char* what;
    std::string mode, item, reply;
  };
  // Every case leaves Typing null. The reply is "false" only for the missing key table and the
  // missing item. Mode "0" and "x" still answer "true".
  for (const Case& c : {Case{"romaji without its key table", "1", "KANA1", "false"},
                        Case{"no engine for 0", "0", "KANA1", "true"},
                        Case{"not a number", "x", "KANA1", "true"},
                        Case{"a missing item", "2", "NONE", "false"}}) {
    SCOPED_TRACE(c.what);
    // Each pass closes typing and resets ExamMode to 0 before opening. It then forces ExamMode to
    // 1 so the keys are sent while the mode is on but there is no engine.
    Command("appclose", {"typing", "false"});
    Exam->ExamMode = 0;
    EXPECT_EQ(OpenTyping(c.mode, c.item), c.reply);
    EXPECT_EQ(Exam->Typing, nullptr);
    Exam->ExamMode = 1;
    NewScripts();
    // The page's character count is taken here, so the check below counts only the characters from
    // this pass.
    size_t chars = PageChars().size();
    TypeChars(u"\uFF86a");
    Press(VK_BACK);
    Advance(1000);
    EXPECT_TRUE(NewScripts().empty());
    EXPECT_EQ(PageChars().size(), chars);
  }
}

TEST_F(TypingSessionTest, AMissingItemLeavesTheModeAsItWas) {
  // A failed open with a missing item leaves ExamMode at 0. A later open with a valid item still
  // creates an engine.
  EXPECT_EQ(OpenTyping("2", "NONE"), "false");
  EXPECT_EQ(Exam->ExamMode, 0);
  EXPECT_EQ(OpenTyping("3", "EN1"), "true");
  EXPECT_NE(Exam->Typing, nullptr);
}

TEST_F(TypingSessionTest, AppcloseTypingEndsTheFeeding) {
  OpenTyping("3", "EN1");
  Advance(1000);
  // Only the argument "true" closes the typing mode. "maybe" and a missing argument both answer
  // "false" and leave ExamMode at 1.
  EXPECT_EQ(Command("appclose", {"typing", "maybe"}), "false");
  EXPECT_EQ(Command("appclose", {"typing"}), "false");
  EXPECT_EQ(Exam->ExamMode, 1);
  EXPECT_EQ(Command("appclose", {"typing", "true"}), "true");
  EXPECT_EQ(Exam->ExamMode, 0);
  NewScripts();
  TypeChars(u"a");
  EXPECT_TRUE(NewScripts().empty());
  // After the close, a typed 'a' reaches the page as a plain character and no engine script is
  // produced.
  EXPECT_EQ(PageChars(), std::vector<int>{'a'});
  auto log = LogMessages();
  // The expected log text has two spaces after "Force".
  EXPECT_NE(std::find(log.begin(), log.end(), "Cmd_appclose(I): Force  :true"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Cmd_appclose(I): AppName:typing"), log.end());
}

TEST_F(TypingSessionTest, ImeconfEnablesTheMainWindowOnlyAfterBothProgramsEnded) {
  // imeconf answers "true" and disables the main window. The window stays disabled while either
  // configuration program is running.
  EXPECT_EQ(Command("imeconf"), "true");
  Hwnd main = MainForm->handle();
  EXPECT_FALSE(desktop().IsWindowEnabled(main));
  Advance(3000);
  EXPECT_FALSE(desktop().IsWindowEnabled(main));
  // Closing the first program's window ends it; the other still runs.
  Hwnd first = desktop().FindWindow(std::string("IMJPUEX"), std::nullopt);
  ASSERT_NE(first, 0u);
  // An SC_CLOSE posted to the IMJPUEX window ends that program. The main window stays disabled
  // until CloseConfiguration ends the second one too.
  desktop().PostMessage(first, WM_SYSCOMMAND, SC_CLOSE, 0);
  Advance(2000);
  EXPECT_FALSE(desktop().IsWindow(first));
  EXPECT_FALSE(desktop().IsWindowEnabled(main));
  ime().CloseConfiguration();
  Advance(1000);
  EXPECT_TRUE(desktop().IsWindowEnabled(main));
  // Once the window is enabled again, no IMJPUTY.EXE process is left.
  for (const auto& p : tm_->machine().processes().Snapshot()) EXPECT_NE(p.exe_name, "IMJPUTY.EXE");
}

TEST_F(TypingSessionTest, TheConfigurationWatchAndTheFirstQuestionDoNotCancelEachOther) {
  EXPECT_EQ(Command("imeconf"), "true");
  Advance(500);
  OpenTyping("2", "KANA1");
  ime().CloseConfiguration();
  Advance(1000);
  EXPECT_TRUE(desktop().IsWindowEnabled(MainForm->handle()));
  // 1 + kFirstKanaQuestion.size() is the typecount script plus the eight question scripts. It
  // shows the timer of the configuration watch did not stop the timer of the first question.
  EXPECT_EQ(NewScripts().size(), 1 + kFirstKanaQuestion.size());
  // And the other way round.
  Command("appclose", {"typing", "false"});
  OpenTyping("3", "EN1");
  Command("imeconf");
  Advance(1000);
  // The order is reversed here: typing opens first and imeconf starts second.
  EXPECT_EQ(NewScripts().size(), 5u);  // the count, clearAll and three cells
  ime().CloseConfiguration();
  Advance(1000);
  EXPECT_TRUE(desktop().IsWindowEnabled(MainForm->handle()));
}

class NoImeSessionTest : public SessionFixture {
  // A profile with no input method. imeconf then answers "false" and never disables the main
  // window.
  MachineProfile Profile() override { return testing_support::ProfileWith({{"ime", {{"present", false}}}}); }
};

TEST_F(NoImeSessionTest, ImeconfWithoutAnInputMethodAnswersFalse) {
  EXPECT_EQ(Command("imeconf"), "false");
  EXPECT_TRUE(desktop().IsWindowEnabled(MainForm->handle()));
  Advance(1000);
  EXPECT_TRUE(desktop().IsWindowEnabled(MainForm->handle()));
}

class OtherImeSessionTest : public SessionFixture {
  MachineProfile Profile() override {
    // The profile's config_programs list decides which program imeconf waits for. Here it is
    // IMECONF.EXE, and a WM_CLOSE to its window enables the main window again.
    return testing_support::ProfileWith({{"ime", {{"config_programs", {"IMECONF.EXE"}}}}});
  }
};

TEST_F(OtherImeSessionTest, TheProfileNamesTheConfigurationPrograms) {
  EXPECT_EQ(Command("imeconf"), "true");
  Advance(1000);
  EXPECT_FALSE(desktop().IsWindowEnabled(MainForm->handle()));
  Hwnd conf = desktop().FindWindow(std::string("IMECONF"), std::nullopt);
  ASSERT_NE(conf, 0u);
  desktop().PostMessage(conf, WM_CLOSE, 0, 0);
  Advance(1000);
  EXPECT_TRUE(desktop().IsWindowEnabled(MainForm->handle()));
}

}  // namespace
