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
