// Which keys a locked browser keeps from its own shortcuts, and the release
// of a modifier whose key-up the page never saw.

#include <gtest/gtest.h>

#include "TestMachine.h"
#include "platform/ChromiumInput.h"

namespace {

using namespace platform;
using testing_support::TestMachine;

class ChromiumInputTest : public ::testing::Test {
 protected:
  ChromiumInputTest() {
    WindowSpec spec;
    spec.class_name = "Internet Explorer_Server";
    spec.style = WS_VISIBLE;
    spec.rect = Rect{0, 0, 100, 100};
    page_ = desktop().CreateWindow(spec);
    desktop().SetFocus(page_);
  }
  Desktop& desktop() { return tm_.machine().desktop(); }
  // Holds the modifiers down as the page's key messages would.
  void Hold(std::initializer_list<int> keys) {
    for (int vk : keys) desktop().KeyDown(vk);
    tm_.machine().loop().ProcessMessages();
  }

  TestMachine tm_;
  Hwnd page_ = 0;
};

TEST_F(ChromiumInputTest, BrowserShortcutsAreKnownAndThePageKeepsItsEditingKeys) {
  struct Case {
    std::initializer_list<int> held;
    int vk;
    bool shortcut;
  } cases[] = {
      {{VK_CONTROL}, 'N', true},   {{VK_CONTROL}, 'T', true},  {{VK_CONTROL}, 'L', true},
      {{VK_CONTROL}, 'H', true},   {{VK_CONTROL}, 'J', true},  {{VK_CONTROL, VK_SHIFT}, 'I', true},
      {{}, VK_F12, true},          {{}, 0x7A /* F11 */, true}, {{VK_CONTROL}, 0xBB /* + */, true},
      {{VK_CONTROL}, '0', true},   {{VK_MENU}, VK_LEFT, true}, {{VK_CONTROL}, VK_TAB, true},
      {{VK_CONTROL}, 'C', false},  {{VK_CONTROL}, 'V', false}, {{VK_CONTROL}, 'Z', false},
      {{}, 'N', false},            {{}, VK_TAB, false},        {{}, VK_RETURN, false},
      {{VK_SHIFT}, 'T', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk << " with " << c.held.size() << " modifiers");
    Hold(c.held);
    EXPECT_EQ(IsBrowserShortcut(Message{page_, WM_KEYDOWN, static_cast<uintptr_t>(c.vk), 0, false}, &desktop()),
              c.shortcut);
    for (int vk : c.held) desktop().KeyUp(vk);
    tm_.machine().loop().ProcessMessages();
  }
}

TEST_F(ChromiumInputTest, AModifierTheDesktopHoldsIsReleasedWhenThePageSaysItIsUp) {
  Hold({VK_MENU});
  nlohmann::json w = {{"type", "keydown"}, {"keyCode", 'W'}, {"alt", false}, {"ctrl", false}, {"shift", false}};
  auto released = ReleasedModifiers(w, desktop());
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0]["type"], "keyup");
  EXPECT_EQ(released[0]["keyCode"], VK_MENU);
  // Still held as the page sees it, or the modifier's own key: nothing.
  w["alt"] = true;
  EXPECT_TRUE(ReleasedModifiers(w, desktop()).empty());
  nlohmann::json alt_up = {{"type", "keyup"}, {"keyCode", VK_MENU}, {"alt", false}};
  EXPECT_TRUE(ReleasedModifiers(alt_up, desktop()).empty());
}

}  // namespace

namespace {

// The page reports the character the candidate's own keyboard made; the
// desktop's keyboard (a Japanese one) must not turn "=" into ";".
TEST_F(ChromiumInputTest, ThePagesCharacterIsTypedNotTheDesktopsTranslation) {
  struct Case {
    int vk;
    const char* ch;
    std::vector<uint32_t> typed;
  } cases[] = {
      {0xBB, "=", {'='}},         // the US "=" key, ";" on the desktop's keyboard
      {'A', "a", {'a'}},          // a letter
      {0xDE, "\xC3\xA4", {0xE4}}, // a letter beyond ASCII from another layout
      {VK_RETURN, "", {'\r'}},    // no character in the page: the desktop makes it
      // The kana layout's keys type the half-width kana a Windows keyboard
      // in kana mode types; other full-width characters stay as they are.
      {'I', "ニ", {0xFF86}},
      {'0', "ヲ", {0xFF66}},
      {0xDB, "゛", {0xFF9E}},
      {0xBE, "。", {0xFF61}},
      {'V', "ヴ", {0x30F4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    std::vector<uint32_t> typed;
    auto report = nlohmann::json{{"type", "keydown"}, {"keyCode", c.vk}, {"ch", c.ch}};
    for (const Message& m : MessagesForReport(report, page_, desktop())) tm_.machine().loop().PostMessage(m);
    desktop().SetWindowProc(page_, [&](Hwnd, uint32_t msg, uintptr_t wp, intptr_t) -> intptr_t {
      if (msg == WM_CHAR) typed.push_back(static_cast<uint32_t>(wp));
      return 0;
    });
    tm_.machine().loop().ProcessMessages();
    EXPECT_EQ(typed, c.typed);
    desktop().SetWindowProc(page_, nullptr);
  }
}

}  // namespace

namespace {

// A report of the page script, as a fast typist's keys arrive: several keys
// in one read, each down and up.
nlohmann::json KeyReport(const char* type, int vk, const char* key, bool shift) {
  bool printable = std::string(key).size() == 1;
  return {{"type", type}, {"keyCode", vk},   {"key", key},     {"code", ""},
          {"ch", printable ? key : ""}, {"alt", false}, {"ctrl", false}, {"shift", shift}};
}

// Every report of a burst is queued before the first is handled: each
// character still reaches the page right after its own key, and a key that
// the input filter takes (Shift+0 during a typing test) types nothing.
TEST_F(ChromiumInputTest, ABurstOfKeysReachesThePageInOrder) {
  const std::vector<nlohmann::json> burst = {
      KeyReport("keydown", 0xBB, "=", false), KeyReport("keyup", 0xBB, "=", false),
      KeyReport("keydown", VK_SHIFT, "Shift", false), KeyReport("keydown", 'S', "S", true),
      KeyReport("keyup", 'S', "S", true),     KeyReport("keydown", '0', ")", true),
      KeyReport("keyup", '0', ")", true),     KeyReport("keyup", VK_SHIFT, "Shift", false),
      KeyReport("keydown", 'U', "u", false),  KeyReport("keydown", VK_RETURN, "Enter", false),
      KeyReport("keyup", 'U', "u", false),    KeyReport("keyup", VK_RETURN, "Enter", false),
  };
  MessageLoop& loop = tm_.machine().loop();
  int hook = loop.AddHook([&](Message& m, bool& handled) {
    if (m.message == WM_KEYDOWN && m.wparam == '0' && (desktop().GetKeyState(VK_SHIFT) & KEY_DOWN)) handled = true;
  });
  std::vector<std::string> seen;
  desktop().SetWindowProc(page_, [&](Hwnd, uint32_t msg, uintptr_t wp, intptr_t) -> intptr_t {
    if (msg == WM_KEYDOWN) seen.push_back("down " + std::to_string(wp));
    if (msg == WM_KEYUP) seen.push_back("up " + std::to_string(wp));
    if (msg == WM_CHAR) seen.push_back(std::string("char ") + static_cast<char>(wp));
    return 0;
  });
  for (const auto& report : burst)
    for (const Message& m : MessagesForReport(report, page_, desktop())) loop.PostMessage(m);
  loop.ProcessMessages();
  loop.RemoveHook(hook);
  desktop().SetWindowProc(page_, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"down 187", "char =", "up 187", "down 16", "down 83", "char S", "up 83",
                                            "up 48", "up 16", "down 85", "char u", "down 13", "char \r", "up 85",
                                            "up 13"}));
}

}  // namespace

namespace {

// In a burst the names last reported for a key code may be those of a later
// press ("e" after "E"): a key-down is named by the character it made, so
// that the page takes its replay, and its character, for what was typed.
TEST_F(ChromiumInputTest, AKeyDownIsNamedByTheCharacterItMade) {
  Message e{page_, WM_KEYDOWN, 'E', 1, true, U'E'};
  auto replay = ReplayFor(e, &desktop(), KeyNames{"e", "KeyE"});
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->params["key"], "E");
  EXPECT_EQ(replay->params["code"], "KeyE");
  EXPECT_EQ(replay->expect[0]["key"], "E");
  // A key-down sent with its character is named by that character.
  Message e_seen{page_, WM_KEYDOWN, 'E', 1, true};
  Message e_char{page_, WM_CHAR, 'E', 1, false};
  Replay both = KeyDownWithCharacter(*ReplayFor(e_seen, &desktop(), KeyNames{"e", "KeyE"}),
                                     *ReplayFor(e_char, &desktop(), KeyNames{}));
  EXPECT_EQ(both.params["type"], "keyDown");
  EXPECT_EQ(both.params["key"], "E");
  EXPECT_EQ(both.params["text"], "E");
  EXPECT_EQ(both.expect, (nlohmann::json{{{"type", "keydown"}, {"keyCode", 'E'}, {"key", "E"}},
                                         {{"type", "keypress"}, {"key", "E"}}}));
  // Keys without a character keep their reported names.
  Message enter{page_, WM_KEYDOWN, VK_RETURN, 1, true};
  EXPECT_EQ(ReplayFor(enter, &desktop(), KeyNames{"Enter", "Enter"})->params["key"], "Enter");
}

// A click the client sends into the page (the sub-window's click on load)
// becomes a left click there; only right clicks, which the page script
// stops, are announced to it.
TEST_F(ChromiumInputTest, ClicksReplayWithTheirButtonAndOnlyRightOnesAreAnnounced) {
  struct Case {
    uint32_t message;
    const char* type;
    const char* button;
    int buttons;
    bool announced;
  } cases[] = {{WM_LBUTTONDOWN, "mousePressed", "left", 1, false},
               {WM_LBUTTONUP, "mouseReleased", "left", 0, false},
               {WM_RBUTTONDOWN, "mousePressed", "right", 2, true},
               {WM_RBUTTONUP, "mouseReleased", "right", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + std::string(" ") + c.button);
    auto replay = ReplayFor(Message{page_, c.message, 0, MakeLParam(100, 120)}, &desktop(), KeyNames{});
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->method, "Input.dispatchMouseEvent");
    EXPECT_EQ(replay->params["type"], c.type);
    EXPECT_EQ(replay->params["button"], c.button);
    EXPECT_EQ(replay->params["buttons"], c.buttons);
    EXPECT_EQ(replay->params["x"], 100);
    EXPECT_EQ(replay->params["y"], 120);
    EXPECT_EQ(!replay->expect.empty(), c.announced);
  }
}

}  // namespace
