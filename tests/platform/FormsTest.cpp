/*
 * Exercises the Form layer on a simulated machine. TestForm, with a label, two buttons and
 * overridden life-cycle hooks, logs each step together with its visibility at that moment, so
 * tests can check the order of show, query, close and hide. ShowModal runs its own loop and
 * returns only when the form ends, so modal tests schedule clicks, keys and messages with After.
 * Those callbacks then run inside the modal loop as clock time passes. Other tests cover text
 * measurement, border sizing, timers, the JSON description and the embedded browser's windows.
 */
#include "platform/Forms.h"
#include "platform/FormDescription.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using namespace platform;
using testing_support::TestMachine;

namespace {

// A dialog with two buttons and a label, recording its life-cycle steps.
class TestForm : public Form {
 public:
  explicit TestForm(Hwnd owner = 0)
      : Form("TTestForm", owner), Text(*this, "Text"), Yes(*this, "Yes"), No(*this, "No") {
    SetBorderStyle(BorderStyle::Dialog);
    SetClientSize(200, 100);
    Text.SetCaption("Continue?");
    Text.SetBounds(10, 10, 100, 13);
    Yes.SetCaption("Yes");
    Yes.SetBounds(10, 60, 75, 25);
    Yes.SetModalResult(6);
    No.SetCaption("No");
    No.SetBounds(100, 60, 75, 25);
    No.SetModalResult(7);
  }

  Label Text;
  Button Yes;
  Button No;
  std::vector<std::string> steps;
  bool allow_close = true;
  CloseAction close_action = CloseAction::Hide;

 protected:
  // Recording visible() shows that DoShow runs before the window becomes visible and DoHide before
  // it is hidden.
  void DoShow() override { steps.push_back("show:" + std::to_string(visible())); }
  void DoHide() override { steps.push_back("hide:" + std::to_string(visible())); }
  // Returning false refuses the close before DoClose is reached.
  bool CloseQuery() override {
    steps.push_back("query");
    return allow_close;
  }
  void DoClose(CloseAction& action) override {
    steps.push_back("close");
    // The action written here decides the outcome; CloseAction::None keeps the form open.
    action = close_action;
  }
};

class FormsTest : public ::testing::Test {
 protected:
  FormsTest() : tm_(MachineProfile::FromJson({{"taskbar", {{"window", false}}}})) {}
  Desktop& desktop() { return tm_.machine().desktop(); }
  MessageLoop& loop() { return tm_.machine().loop(); }
  // Runs `fn` on the loop after `ms` of clock time (while a modal loop runs).
  void After(uint32_t ms, std::function<void()> fn) {
    // The timer id is known only after SetTimer returns, so it is shared through a pointer that
    // the callback reads when it fires; killing the timer first makes the callback run once.
    auto id = std::make_shared<MessageLoop::TimerId>();
    *id = loop().SetTimer(ms, [this, id, fn] {
      loop().KillTimer(*id);
      fn();
    });
  }
  void ClickOn(Control& c) {
    Point p;
    // ClickTarget picks the window to click and fills p with a point inside it; a label has no
    // window of its own and is clicked through the form.
    Hwnd h = c.ClickTarget(&p);
    desktop().Click(h, p);
  }

  TestMachine tm_;
};

TEST_F(FormsTest, TextMeasurementFollowsTheDocumentedModel) {
  struct Case {
    Font font;
    std::string text;
    int width;
  };
  const Case cases[] = {
      {{"Tahoma", 11, false}, "abc", 18},          // half-width: half the height, rounded up
      {{"MS", 13, false}, "ab", 14},
      {{"MS", 13, true}, "ab", 16},                // bold: one more per character
      {{"MS", 13, false}, "テスト", 39},            // full-width: the height
      {{"MS", 13, false}, "ｱｲ", 14},               // half-width katakana
      {{"MS", 13, false}, "a\tb\r\n", 14},         // control characters take no room
      {{"MS", 13, false}, "", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextWidth(c.font, c.text), c.width);
  }
  EXPECT_EQ(TextHeight(Font{"MS", 13, true}, "test"), 13);
  // CRLF, LF and CR each split a line. A final break adds no empty last line, yet empty input
  // gives one empty line.
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitLines(""), (std::vector<std::string>{""}));
}

TEST_F(FormsTest, ClientSizeSizesTheWindowAroundItWhateverTheBorder) {
  TestForm f;
  EXPECT_EQ(f.client_width(), 200);
  EXPECT_EQ(f.client_height(), 100);
  EXPECT_EQ(f.width(), 206);   // 3-pixel dialog frame
  EXPECT_EQ(f.height(), 129);  // and the 23-pixel caption
  // Width 200 + 3 + 3 = 206 and height 100 + 23 + 3 + 3 = 129. With no border the window equals
  // the client, and a 4-pixel sizeable frame gives 208; the client size holds through each change.
  f.SetBorderStyle(BorderStyle::None);
  EXPECT_EQ(f.width(), 200);
  EXPECT_EQ(f.client_height(), 100);
  f.SetBorderStyle(BorderStyle::Sizeable);
  EXPECT_EQ(f.width(), 208);
  EXPECT_EQ(desktop().GetClassName(f.handle()), "TTestForm");
  EXPECT_EQ(Form::FromHandle(f.handle()), &f);
  EXPECT_EQ(desktop().GetClassName(f.Yes.handle()), "TButton");
  EXPECT_EQ(f.Text.handle(), 0u);  // labels are drawn by the form
  f.SetBorderIcons(0);
  EXPECT_FALSE(desktop().GetStyle(f.handle()) & WS_SYSMENU);
}

TEST_F(FormsTest, ShowAndHideRunTheirStepsAroundTheWindow) {
  TestForm f;
  f.SetPosition(FormPosition::ScreenCenter);
  f.Show();
  EXPECT_TRUE(f.visible());
  // Centred on the 1920-pixel screen, the left edge is (1920 - width) / 2.
  EXPECT_EQ(f.left(), (1920 - f.width()) / 2);
  EXPECT_EQ(desktop().GetForegroundWindow(), f.handle());
  EXPECT_EQ(desktop().GetFocus(), f.Yes.handle());  // the first button takes the focus
  f.Hide();
  EXPECT_FALSE(f.visible());
  EXPECT_EQ(f.steps, (std::vector<std::string>{"show:0", "hide:1"}));
}

TEST_F(FormsTest, AModalFormReturnsTheResultOfTheClickedButton) {
  TestForm main;
  main.Show();
  TestForm dialog(main.handle());
  bool main_enabled_while_modal = true;
  // Runs inside ShowModal's loop. It records main's enabled state while the dialog is modal, and
  // its click on main's Yes must not set main's modal result.
  After(500, [&] {
    main_enabled_while_modal = desktop().IsWindowEnabled(main.handle());
    ClickOn(main.Yes);  // the disabled window ignores it
    ClickOn(dialog.No);
  });
  // ShowModal returns No's 7; afterwards main is enabled and in the foreground again.
  EXPECT_EQ(dialog.ShowModal(), 7);
  EXPECT_FALSE(main_enabled_while_modal);
  EXPECT_EQ(main.modal_result(), mrNone);
  EXPECT_TRUE(desktop().IsWindowEnabled(main.handle()));
  EXPECT_FALSE(dialog.visible());
  EXPECT_EQ(desktop().GetForegroundWindow(), main.handle());
  EXPECT_EQ(dialog.steps, (std::vector<std::string>{"show:0", "query", "close", "hide:1"}));
}

TEST_F(FormsTest, KeysWorkTheButtonsOfAModalForm) {
  TestForm dialog;
  // Tab moves the focus from Yes to No, and Return clicks the focused button.
  After(100, [&] { desktop().PressKey(VK_TAB); });     // from Yes to No
  After(200, [&] { desktop().PressKey(VK_RETURN); });  // clicks No
  EXPECT_EQ(dialog.ShowModal(), 7);
}

TEST_F(FormsTest, ClosingAModalFormGivesCancelUnlessItStaysOpen) {
  TestForm dialog;
  dialog.close_action = CloseAction::None;  // the first close is refused
  // DoClose refuses the first close. The second, with Hide, ends the modal loop, and mrCancel
  // comes back because no button was clicked.
  After(100, [&] { desktop().PostMessage(dialog.handle(), WM_SYSCOMMAND, SC_CLOSE); });
  After(200, [&] {
    EXPECT_TRUE(dialog.visible());
    dialog.close_action = CloseAction::Hide;
    desktop().PostMessage(dialog.handle(), WM_CLOSE);
  });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(tm_.clock().NowMs(), 1200u);

  // With nothing that could ever end it, the modal loop closes the form.
  TestForm lonely;
  // With no timers scheduled, the modal loop closes the form itself and returns mrCancel.
  EXPECT_EQ(lonely.ShowModal(), mrCancel);
  EXPECT_FALSE(lonely.visible());
  // ShowModal on a form that is already shown throws std::logic_error.
  EXPECT_THROW({ lonely.Show(); lonely.ShowModal(); }, std::logic_error);
}

TEST_F(FormsTest, ANonModalCloseAsksTheFormFirst) {
  TestForm f;
  f.Show();
  f.allow_close = false;
  // SendMessage runs CloseQuery at once, and false keeps the form visible.
  desktop().SendMessage(f.handle(), WM_CLOSE);
  EXPECT_TRUE(f.visible());
  f.allow_close = true;
  desktop().SendMessage(f.handle(), WM_CLOSE);
  EXPECT_FALSE(f.visible());
  EXPECT_TRUE(desktop().IsWindow(f.handle()));  // closed forms are hidden, not destroyed
}

TEST_F(FormsTest, DrawnControlsAreClickedThroughTheForm) {
  TestForm f;
  f.Show();
  int clicks = 0;
  f.Text.on_click = [&] { ++clicks; };
  ClickOn(f.Text);
  loop().ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST_F(FormsTest, TimersTickWhileEnabled) {
  TestForm f;
  // Created disabled, the timer gives no ticks over 1000 ms; once enabled at 200 ms it gives 5,
  // and an interval of 0 stops it.
  Timer t(f, "Timer", 200, false);
  int ticks = 0;
  t.on_timer = [&] { ++ticks; };
  loop().RunFor(1000);
  EXPECT_EQ(ticks, 0);
  t.SetEnabled(true);
  EXPECT_TRUE(t.Running());
  loop().RunFor(1000);
  EXPECT_EQ(ticks, 5);
  t.SetInterval(0);
  EXPECT_FALSE(t.Running());
  loop().RunFor(1000);
  EXPECT_EQ(ticks, 5);
}

TEST_F(FormsTest, TheDescriptionListsVisibleTextsAndButtons) {
  TestForm f;
  f.SetCaption("Question");
  f.No.SetVisible(false);
  f.No.SetFocus();  // a hidden button cannot take the focus
  f.Yes.SetEnabled(false);
  ProgressBar bar(f, "Bar");
  // The position is clamped to the maximum of 100.
  bar.SetPosition(150);
  EXPECT_EQ(bar.position(), 100);
  f.Show();
  // The hidden No button is left out, and the disabled Yes is listed with focused and enabled both
  // false.
  EXPECT_EQ(DescribeForm(f), nlohmann::ordered_json::parse(R"({
    "class": "TTestForm", "caption": "Question", "modal": false, "texts": ["Continue?"],
    "buttons": [{"name": "Yes", "caption": "Yes", "focused": false, "enabled": false}],
    "progress": {"position": 100, "max": 100}})"));
}

TEST_F(FormsTest, TheBrowserControlHoldsThePageWindows) {
  TestForm f;
  BrowserControl web(f, "WebBrowser");
  web.SetAlignClient(true);
  // The control's window holds a view window, which holds the server window; aligned to the
  // client, they follow the form's client size of 640 by 480.
  Hwnd view = desktop().FindWindowEx(web.handle(), 0, "Shell DocObject View");
  ASSERT_NE(view, 0u);
  Hwnd server = desktop().FindWindowEx(view, 0, "Internet Explorer_Server");
  EXPECT_EQ(server, web.browser().ServerWindow());
  EXPECT_EQ(desktop().GetClassName(web.handle()), "Shell Embedding");
  f.SetClientSize(640, 480);
  EXPECT_EQ(web.width(), 640);
  EXPECT_EQ(desktop().GetClientRect(server), (Rect{0, 0, 640, 480}));

  std::vector<std::string> completed;
  web.on_document_complete = [&](const std::string& url) { completed.push_back(url); };
  // Navigate completes before it returns: the callback has already fired and the document exists.
  web.Navigate("about:blank");
  EXPECT_EQ(completed, (std::vector<std::string>{"about:blank"}));
  EXPECT_TRUE(web.browser().HasDocument());
}

}  // namespace
