/*
 * Tests the sweep that collects other applications' windows and the confirmation form that shows
 * what it collected. The fixture creates top-level windows on the test machine's desktop, and each
 * one gets its own class icon. SweepApplicationWindows fills a TApplicationList and minimises
 * windows. TApplicationListForm shows that list and returns a modal result from its buttons.
 * Because ShowModal blocks while the modal loop runs, the tests post their clicks into the
 * machine's message loop before calling it.
 */
#include "windows/ApplicationListForm.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using namespace platform;
using testing_support::TestMachine;

namespace {

// Every window the fixture creates is given this process id rather than the test's own.
constexpr uint32_t kOtherProcess = 7000;

class ApplicationListTest : public ::testing::Test {
 protected:
  Desktop& desktop() { return tm_.machine().desktop(); }
  Hwnd Window(const std::string& cls, const std::string& title, uint32_t style = WS_OVERLAPPED | WS_VISIBLE,
              Hwnd owner = 0, WindowProc proc = {}) {
    WindowSpec spec;
    spec.class_name = cls;
    spec.title = title;
    spec.style = style;
    spec.owner = owner;
    spec.process_id = kOtherProcess;
    // Icons run 0x4400, 0x4401 and so on, so an image in the list view can be traced back to the
    // one window it came from.
    spec.class_icon = 0x4400 + next_icon_++;
    spec.rect = Rect{10, 10, 410, 310};
    spec.proc = std::move(proc);
    return desktop().CreateWindow(spec);
  }
  TestMachine tm_;
  int next_icon_ = 0;
};

TEST_F(ApplicationListTest, WalkListsWatchedTitlesAndMinimisesEveryOrdinaryWindow) {
  struct Case {
    const char* cls;
    const char* title;
    bool visible;
    bool owned;
    bool listed;
    bool minimised;
  };
  // Expected results: visible, unowned windows with a non-empty title are minimised. Of these,
  // only the three watched titles are listed, and Word's title matches even in lower case. An
  // Outlook title on another class is neither listed nor minimised.
  const Case cases[] = {
      {"XLMAIN", "Book1 - Microsoft Excel", true, false, true, true},
      {"OpusApp", "文書 1 - microsoft WORD", true, false, true, true},
      {"JustWnd", "一太郎 - 無題", true, false, true, true},
      {"Notepad", "memo.txt - Notepad", true, false, false, true},
      {"Untitled", "", true, false, false, false},
      {"XLMAIN", "Hidden - Microsoft Excel", false, false, false, false},
      {"XLMAIN", "Owned - Microsoft Excel", true, true, false, false},
      {"SomeBasicWindowClass", "Microsoft Outlook", true, false, false, false},
  };
  // Created first so the owned case can name it as its owner.
  Hwnd owner = Window("Owner", "owner", WS_OVERLAPPED);  // hidden: neither listed nor minimised
  std::vector<Hwnd> windows;
  for (const Case& c : cases)
    windows.push_back(Window(c.cls, c.title, WS_OVERLAPPED | (c.visible ? WS_VISIBLE : 0), c.owned ? owner : 0));

  TApplicationList list;
  SweepApplicationWindows(list);

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].title);
    bool listed = false;
    // A case counts as listed only when one entry has both this window and exactly this title.
    for (const auto& e : list) listed |= e.window == windows[i] && e.title == cases[i].title;
    EXPECT_EQ(listed, cases[i].listed);
    EXPECT_EQ(desktop().IsIconic(windows[i]), cases[i].minimised);
  }
  // Exactly three entries, so neither the owner nor any other window slipped into the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(desktop().IsIconic(owner));
}

TEST_F(ApplicationListTest, CloseWithEntriesGives1002AndEmptyGives1001) {
  auto list = std::make_unique<TApplicationList>();
  list->push_back({"Book1 - Microsoft Excel", Window("XLMAIN", "Book1 - Microsoft Excel")});
  TApplicationListForm form(std::move(list));
  // With one entry in the list, Button1 gives 1002. A null list, further down, gives 1001.
  tm_.machine().loop().Post([&] { form.Button1.Click(); });
  EXPECT_EQ(form.ShowModal(), 1002);
  EXPECT_EQ(form.caption(), "確認");
  EXPECT_EQ(form.client_width(), 315);
  EXPECT_EQ(form.ListView1.column_caption(), " 起動アプリケーション");
  // The single column spans the list view's whole client width.
  EXPECT_EQ(form.ListView1.column_width(), form.ListView1.client_width());
  ASSERT_EQ(form.ListView1.items().size(), 1u);
  EXPECT_EQ(form.ListView1.items()[0].image, desktop().GetClassIcon(form.list()[0].window));

  TApplicationListForm empty(nullptr);
  tm_.machine().loop().Post([&] { empty.Button1.Click(); });
  EXPECT_EQ(empty.ShowModal(), 1001);
}

TEST_F(ApplicationListTest, DoubleClickClosesTheApplicationAndTheEntryStays) {
  Hwnd word = Window("OpusApp", "文書1 - Microsoft Word");
  auto list = std::make_unique<TApplicationList>();
  list->push_back({"文書1 - Microsoft Word", word});
  TApplicationListForm form(std::move(list));
  form.Show();
  Point p = form.ListView1.ItemPoint(0);
  // The item's client point is packed as y in the high 16 bits and x in the low 16. For example,
  // (20, 30) becomes 30 << 16 | 20 = 1966100.
  desktop().PostMessage(form.ListView1.handle(), WM_LBUTTONDBLCLK, 1, (p.y << 16) | p.x);
  // Delivers the double-click and everything it sets off before the checks run.
  tm_.machine().loop().ProcessMessages();
  EXPECT_FALSE(desktop().IsWindow(word));
  ASSERT_EQ(form.ListView1.items().size(), 1u);  // the shared list is not changed
  EXPECT_EQ(form.ListView1.items()[0].caption, "文書1 - Microsoft Word");
}

// The close request must come back even though the window ignores it, and both the window and its
// entry remain.
TEST_F(ApplicationListTest, AnApplicationThatKeepsItsWindowDoesNotHangTheList) {
  // A window that handles every message itself: a close request leaves it
  // open, as an application asking its user to save would.
  Hwnd stubborn = Window("XLMAIN", "Book1 - Microsoft Excel", WS_OVERLAPPED | WS_VISIBLE, 0,
                         [](Hwnd, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  auto list = std::make_unique<TApplicationList>();
  list->push_back({"Book1 - Microsoft Excel", stubborn});
  TApplicationListForm form(std::move(list));
  form.Show();
  form.ListView1.Select(0);
  // Button2 acts on the item selected just before.
  form.Button2.Click();
  EXPECT_TRUE(desktop().IsWindow(stubborn));
  EXPECT_EQ(form.ListView1.items().size(), 1u);
}

}  // namespace
