/*
 * Tests the test browser built on the machine's URL fetching. It covers navigation and its
 * observer events, running scripts, drawing through the document's view object, and the window
 * tree that carries page input. It also covers translating accelerator keys. The fixture serves
 * one page and records every observer callback in order.
 */
#include "platform/Browser.h"

#include <gtest/gtest.h>

#include "StandInControls.h"
#include "TestMachine.h"

using namespace platform;
using testing_support::TestMachine;

namespace {

class Recorder : public BrowserObserver {
 public:
  // Each callback is stored as text, so a test can compare the exact order of events.
  void OnNavigate(const std::string& url) override { events.push_back("navigate " + url); }
  void OnScript(const std::string& text) override { events.push_back("script " + text); }
  void OnDocumentComplete(const std::string& url) override { events.push_back("complete " + url); }
  void OnPageInput(const Message& m) override { events.push_back("input " + std::to_string(m.message)); }
  std::vector<std::string> events;
};

class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() : browser_(tm_.machine().urlmon()) {
    tm_.machine().urlmon().SetDefaultHandler([](const std::string& url, const BindInfo&) {
      // Only this URL succeeds. Any other gets a default FetchResult, which leaves the browser
      // without a document.
      if (url == "http://cbt/index.html") return FetchResult{true, true, "<html></html>"};
      return FetchResult{};
    });
    browser_.AddObserver(&recorder_);
  }
  Desktop& desktop() { return tm_.machine().desktop(); }

  // A visible window for the control.
  Hwnd Control() {
    // The control is a visible 1024 by 768 window; Attach builds the browser's windows inside it.
    WindowSpec spec;
    spec.class_name = "Shell Embedding";
    spec.style = WS_VISIBLE;
    spec.rect = Rect{0, 0, 1024, 768};
    return desktop().CreateWindow(spec);
  }

  // tm_ is declared before browser_ because browser_ is constructed from tm_'s URL fetching.
  TestMachine tm_;
  testing_support::TestBrowser browser_;
  Recorder recorder_;
};

TEST_F(BrowserTest, NavigationGivesADocumentAndTellsTheObservers) {
  EXPECT_EQ(browser_.Document(), nullptr);
  browser_.Navigate("about:blank");
  ASSERT_NE(browser_.Document(), nullptr);
  EXPECT_EQ(browser_.DocumentBody(), "");
  browser_.Navigate("http://cbt/index.html");
  EXPECT_EQ(browser_.Document()->Url(), "http://cbt/index.html");
  EXPECT_EQ(browser_.DocumentBody(), "<html></html>");
  browser_.Navigate("http://cbt/missing.html");
  // A failed fetch clears the document, yet observers still get both the navigate and the complete
  // event.
  EXPECT_EQ(browser_.Document(), nullptr);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"navigate about:blank", "complete about:blank", "navigate http://cbt/index.html",
                                      "complete http://cbt/index.html", "navigate http://cbt/missing.html",
                                      "complete http://cbt/missing.html"}));
}

TEST_F(BrowserTest, ScriptRunsInTheDocumentWindowAsJavaScriptOnly) {
  // Without a document ExecScript throws, and only the "JavaScript" language is accepted.
  // FailNextScript makes just the next script throw, and scripts that throw are left out of
  // scripts().
  EXPECT_THROW(browser_.ExecScript("f()", "JavaScript"), ScriptError);  // no document
  browser_.Navigate("http://cbt/index.html");
  browser_.Document()->ParentWindow().ExecScript("a()", "JavaScript");
  browser_.ExecScript("b()", "JavaScript");
  EXPECT_THROW(browser_.ExecScript("c()", "VBScript"), ScriptError);
  browser_.FailNextScript("boom");
  EXPECT_THROW(browser_.ExecScript("d()", "JavaScript"), ScriptError);
  browser_.ExecScript("e()", "JavaScript");
  EXPECT_EQ(browser_.scripts(), (std::vector<std::string>{"a()", "b()", "e()"}));
}

TEST_F(BrowserTest, TheViewObjectDrawsAPlainPageWithScrollBarsUnlessHidden) {
  browser_.Navigate("http://cbt/index.html");
  HtmlDocument* doc = browser_.Document();
  ViewObject* view = doc->QueryViewObject();
  ASSERT_NE(view, nullptr);
  Bitmap plain(100, 50, Rgb(0, 0, 0));
  // The target rectangle overhangs the bitmap by 3 pixels on every side. The result is a white
  // page, with gray (240) scroll bars in the right column and the bottom row.
  EXPECT_EQ(view->Draw(plain, Rect{-3, -3, 106, 56}), S_OK);
  EXPECT_EQ(plain.Pixel(10, 10), Rgb(255, 255, 255));
  EXPECT_EQ(plain.Pixel(99, 10), Rgb(240, 240, 240));  // the vertical bar
  EXPECT_EQ(plain.Pixel(10, 49), Rgb(240, 240, 240));  // the horizontal bar

  // Hiding overflow on both axes removes both bars, leaving the whole bitmap white.
  doc->BodyStyleRef().overflow_x = "hidden";
  doc->BodyStyleRef().overflow_y = "hidden";
  Bitmap hidden(100, 50, Rgb(0, 0, 0));
  view->Draw(hidden, Rect{-3, -3, 106, 56});
  EXPECT_EQ(hidden, Bitmap(100, 50, Rgb(255, 255, 255)));

  browser_.SetViewObjectAvailable(false);
  EXPECT_EQ(doc->QueryViewObject(), nullptr);
}

TEST_F(BrowserTest, TheWindowStructureCarriesThePageInput) {
  Hwnd control = Control();
  browser_.Attach(desktop(), control);
  // Attach nests a Shell DocObject View in the control and an Internet Explorer_Server in that
  // view; the server fills the control's rectangle.
  Hwnd view = desktop().FindWindowEx(control, 0, "Shell DocObject View");
  Hwnd server = desktop().FindWindowEx(view, 0, "Internet Explorer_Server");
  ASSERT_NE(server, 0u);
  EXPECT_EQ(browser_.ServerWindow(), server);
  EXPECT_EQ(desktop().GetWindowRect(server), (Rect{0, 0, 1024, 768}));

  // A click into the page gives it the keyboard.
  desktop().Click(server, Point{100, 100});
  tm_.machine().loop().ProcessMessages();
  desktop().PressKey('A');
  tm_.machine().loop().ProcessMessages();
  EXPECT_EQ(desktop().GetFocus(), server);
  // The numbers are message ids: 513 and 514 are the left button down and up. 256, 258 and 257 are
  // key down, character and key up.
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"input 513", "input 514", "input 256", "input 258", "input 257"}));
  // The character message carries lowercase 'a', since no Shift is held.
  EXPECT_EQ(browser_.page_input()[3].wparam, static_cast<uintptr_t>('a'));

  // Detach destroys the windows it created but leaves the control.
  browser_.Detach();
  EXPECT_FALSE(desktop().IsWindow(server));
  EXPECT_TRUE(desktop().IsWindow(control));
}

TEST_F(BrowserTest, AcceleratorTranslationTakesEditingKeysAndReloads) {
  Message key{0, WM_KEYDOWN, 'A', 0};
  EXPECT_EQ(browser_.TranslateAccelerator(key), S_FALSE);  // no document
  browser_.Attach(desktop(), Control());
  browser_.Navigate("http://cbt/index.html");
  // Recorded so the test can show that no key but F5 reloads.
  int loads = browser_.loads();
  struct Case {
    int vk;
    bool ctrl;
    HRESULT result;
  };
  // Tab, Delete and Ctrl+C return S_OK, while a plain letter, Backspace and Enter return S_FALSE.
  const Case cases[] = {
      {'A', false, S_FALSE}, {VK_TAB, false, S_OK}, {VK_DELETE, false, S_OK},
      {'C', true, S_OK},     {VK_BACK, false, S_FALSE}, {VK_RETURN, false, S_FALSE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.vk);
    // Ctrl is held in the desktop's key state only around this one translation.
    if (c.ctrl) desktop().KeyDown(VK_CONTROL);
    EXPECT_EQ(browser_.TranslateAccelerator(Message{browser_.ServerWindow(), WM_KEYDOWN, uintptr_t(c.vk), 0}),
              c.result);
    if (c.ctrl) desktop().KeyUp(VK_CONTROL);
  }
  EXPECT_EQ(browser_.loads(), loads);
  EXPECT_EQ(browser_.TranslateAccelerator(Message{browser_.ServerWindow(), WM_KEYDOWN, VK_F5, 0}), S_OK);
  EXPECT_EQ(browser_.loads(), loads + 1);  // F5 reloads the page
  // Four entries, matching the four keys that returned S_OK: Tab, Delete, Ctrl+C and F5.
  EXPECT_EQ(browser_.accelerators().size(), 4u);
}

}  // namespace
