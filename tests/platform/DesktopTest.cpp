/*
 * Exercises the simulated Desktop through a TestMachine. Each test builds windows with the
 * fixture's helpers, drives them with window calls, simulated keys and clicks, and pumps the
 * MessageLoop before checking what arrived. Windows made by the helpers share one recording
 * procedure that appends every message to received_ and then defers to DefWindowProc, so Received
 * can later filter the log by window and message. Posted messages, timers and events from other
 * threads only take effect once the loop is pumped with ProcessMessages or RunFor, while sent
 * messages and direct calls act at once. JSON profiles decide what the desktop holds at start: an
 * empty one by default, the default profile, or one with two monitors.
 */
#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <thread>

#include "StandInControls.h"
#include "TestMachine.h"

using namespace platform;
using testing_support::ControlsOf;
using testing_support::TestMachine;

namespace {

// A machine whose desktop starts empty unless a profile says otherwise.
MachineProfile EmptyDesktop(nlohmann::json extra = nlohmann::json::object()) {
  // The base turns the task bar window off and lists no processes; update copies each top-level
  // key of extra over it, replacing whole values, so a profile that passes "screen" must supply
  // the entire screen object.
  nlohmann::json doc = {{"taskbar", {{"window", false}}}, {"processes", nlohmann::json::array()}};
  doc.update(extra);
  return MachineProfile::FromJson(doc);
}

class DesktopTest : public ::testing::Test {
 protected:
  // Subclasses pass a different profile here; the machine is built from it before the test body
  // runs, so windows the profile describes already exist when the test starts.
  explicit DesktopTest(MachineProfile profile = EmptyDesktop()) : tm_(std::move(profile)) {}

  Desktop& desktop() { return tm_.machine().desktop(); }
  MessageLoop& loop() { return tm_.machine().loop(); }

  // A visible top-level window of the client that records what reaches it.
  Hwnd Window(const std::string& cls, uint32_t ex_style = 0, Hwnd owner = 0) {
    // Every top-level helper window gets the rectangle 100,100 to 500,400 in screen coordinates,
    // which later tests use to derive client areas and restored positions; the class name doubles
    // as the title.
    WindowSpec spec;
    spec.class_name = cls;
    spec.title = cls;
    spec.style = WS_VISIBLE | WS_CAPTION;
    spec.ex_style = ex_style;
    spec.owner = owner;
    spec.rect = Rect{100, 100, 500, 400};
    spec.proc = Recorder();
    return desktop().CreateWindow(spec);
  }

  // Children sit at 10,10 to 110,60 in their parent's client coordinates and record like top-level
  // windows.
  Hwnd Child(Hwnd parent, const std::string& cls) {
    WindowSpec spec;
    spec.class_name = cls;
    spec.parent = parent;
    spec.style = WS_VISIBLE | WS_CHILD;
    spec.rect = Rect{10, 10, 110, 60};
    spec.proc = Recorder();
    return desktop().CreateWindow(spec);
  }

  // The procedure captures this, so it must not outlive the fixture; it logs first and then
  // returns whatever DefWindowProc returns, so SendMessage results are those of default handling.
  WindowProc Recorder() {
    return [this](Hwnd h, uint32_t msg, uintptr_t w, intptr_t l) {
      received_.push_back(Message{h, msg, w, l});
      return desktop().DefWindowProc(h, msg, w, l);
    };
  }

  // The messages of one kind a window received, as their wparam values.
  std::vector<uintptr_t> Received(Hwnd h, uint32_t msg) const {
    // Walks the shared log in arrival order and keeps only wparam, enough to tell apart the values
    // tests post and send.
    std::vector<uintptr_t> out;
    for (auto& m : received_)
      if (m.hwnd == h && m.message == msg) out.push_back(m.wparam);
    return out;
  }

  TestMachine tm_;
  // One log for all windows in the order messages reached procedures; replacement procedures set
  // by tests push to it too.
  std::vector<Message> received_;
};

TEST_F(DesktopTest, EnumerationFollowsZOrderWithTheTopmostBandFirst) {
  // Creation order a, b, t, c must list as t, c, b, a: the topmost band leads, and within each
  // band the newest window comes first.
  Hwnd a = Window("A");
  Hwnd b = Window("B");
  Hwnd t = Window("T", WS_EX_TOPMOST);
  Hwnd c = Window("C");
  // New windows go to the front of their band.
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{t, c, b, a}));

  // Making a topmost puts it at the front of the topmost band, ahead of t: a, t, c, b.
  desktop().SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{a, t, c, b}));
  EXPECT_TRUE(desktop().IsTopmost(a));

  // Dropping t from the topmost band places it at the front of the normal band; the order stays
  // the same because t already follows a.
  desktop().SetWindowPos(t, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{a, t, c, b}));
  EXPECT_FALSE(desktop().IsTopmost(t));

  // HWND_BOTTOM sends a to the very end and also clears its topmost state, giving t, c, b, a.
  desktop().SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{t, c, b, a}));
  EXPECT_FALSE(desktop().IsTopmost(a));

  // Activating a window brings it to the front of its band, below topmost ones.
  Hwnd top = Window("Top", WS_EX_TOPMOST);
  // Activating b puts it first among normal windows, but still behind the new topmost window Top:
  // top, b, t, c, a.
  desktop().SetForegroundWindow(b);
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{top, b, t, c, a}));

  std::vector<Hwnd> walked;
  // The callback returns false after pushing the second handle, so the walk stops there and later
  // windows are never visited.
  desktop().EnumWindows([&](Hwnd h) {
    walked.push_back(h);
    return walked.size() < 2;
  });
  EXPECT_EQ(walked, (std::vector<Hwnd>{top, b}));
}

TEST_F(DesktopTest, OwnedWindowsStayInFrontOfTheirOwner) {
  Hwnd owner = Window("Owner");
  // box is owned, not a child, so it is listed as a top-level window of its own.
  Hwnd box = Window("Box", 0, owner);
  Hwnd other = Window("Other");
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{other, box, owner}));
  // Activating the owner raises it together with its owned window, which stays directly in front
  // of it: box, owner, other.
  desktop().SetForegroundWindow(owner);
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{box, owner, other}));
  // Destroying the owner takes the owned window with it.
  desktop().DestroyWindow(owner);
  EXPECT_FALSE(desktop().IsWindow(box));
  EXPECT_EQ(desktop().TopLevelWindows(), (std::vector<Hwnd>{other}));
}

TEST_F(DesktopTest, ShowCommandsReturnThePreviousVisibilityAndKeepTheRestoredRect) {
  Hwnd w = Window("W");
  Hwnd c = Child(w, "Child");
  struct Case {
    int cmd;
    bool was_visible;
    bool visible;
    ShowState state;
  };
  // Each row is one ShowWindow call on the state left by the row before. The return value is
  // whether the window was visible beforehand, and the child's visibility must match its parent's
  // every time. The second SW_HIDE keeps ShowState::Maximized, so hiding does not forget the
  // state.
  const Case cases[] = {
      {SW_HIDE, true, false, ShowState::Normal},
      {SW_SHOWNA, false, true, ShowState::Normal},
      {SW_MINIMIZE, true, true, ShowState::Minimized},
      {SW_RESTORE, true, true, ShowState::Normal},
      {SW_SHOWMAXIMIZED, true, true, ShowState::Maximized},
      {SW_HIDE, true, false, ShowState::Maximized},
      {SW_SHOWNORMAL, false, true, ShowState::Normal},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.cmd);
    EXPECT_EQ(desktop().ShowWindow(w, k.cmd), k.was_visible);
    EXPECT_EQ(desktop().IsWindowVisible(w), k.visible);
    EXPECT_EQ(desktop().IsWindowVisible(c), k.visible);  // a child is seen only with its parent
    EXPECT_EQ(desktop().GetShowState(w), k.state);
  }
  // After the whole sequence, the rectangle is still the one the window was created with.
  EXPECT_EQ(desktop().GetWindowRect(w), (Rect{100, 100, 500, 400}));
  desktop().ShowWindow(w, SW_MINIMIZE);
  // A minimised window moves to -32000, off every screen, while its restored rectangle is kept
  // aside.
  EXPECT_EQ(desktop().GetWindowRect(w).left, -32000);
  desktop().ShowWindow(w, SW_SHOWMAXIMIZED);
  // Maximising fills the work area; SW_RESTORE then brings back 100,100,500,400 rather than the
  // maximised rectangle.
  EXPECT_EQ(desktop().GetWindowRect(w), desktop().WorkArea());
  desktop().ShowWindow(w, SW_RESTORE);
  EXPECT_EQ(desktop().GetWindowRect(w), (Rect{100, 100, 500, 400}));
  EXPECT_EQ(desktop().ShowWindow(0xDEAD, SW_SHOW), false);
}

TEST_F(DesktopTest, SetParentMovesAWindowInAndOutOfAnotherWindow) {
  Hwnd host = Window("Host");
  Hwnd guest = Window("Guest");
  Hwnd inner = Child(guest, "Inner");
  // SetParent returns the previous parent, which is 0 for a top-level window. It makes guest a
  // WS_CHILD of host, no longer among the top-level windows.
  EXPECT_EQ(desktop().SetParent(guest, host), 0u);
  EXPECT_EQ(desktop().GetParent(guest), host);
  EXPECT_EQ(desktop().Children(host), (std::vector<Hwnd>{guest}));
  std::vector<Hwnd> top = desktop().TopLevelWindows();
  EXPECT_EQ(std::find(top.begin(), top.end(), guest), top.end());
  EXPECT_TRUE(desktop().GetStyle(guest) & WS_CHILD);
  // Its rectangle now reads in the host's client area.
  Point origin = desktop().ClientToScreen(host, Point{0, 0});
  // The old screen numbers are kept as client coordinates of host, so the rectangle shifts by
  // host's client origin.
  EXPECT_EQ(desktop().GetWindowRect(guest).left, origin.x + 100);
  // No window goes inside itself or its own children; unknown parents are refused.
  EXPECT_EQ(desktop().SetParent(guest, inner), 0u);
  EXPECT_EQ(desktop().SetParent(guest, 0x7777), 0u);
  EXPECT_EQ(desktop().GetParent(guest), host);
  // Back to the top level, in front.
  EXPECT_EQ(desktop().SetParent(guest, 0), host);
  EXPECT_EQ(desktop().TopLevelWindows().front(), guest);
  EXPECT_TRUE(desktop().Children(host).empty());
  EXPECT_FALSE(desktop().GetStyle(guest) & WS_CHILD);
}

TEST_F(DesktopTest, ClientAreaFollowsTheStyle) {
  Hwnd w = Window("W");  // caption and a fixed frame: 3 + 23 above, 3 around
  // From the 400 by 300 window: width 400 - 3 - 3 = 394, height 300 - 3 - 23 - 3 = 271.
  EXPECT_EQ(desktop().GetClientRect(w), (Rect{0, 0, 394, 271}));
  Hwnd c = Child(w, "Child");
  // The child's 10,10 client offset lands on screen at 100 + 3 + 10 = 113 across and 100 + 3 + 23
  // + 10 = 136 down, and the child keeps its 100 by 50 size.
  EXPECT_EQ(desktop().GetWindowRect(c), (Rect{113, 136, 213, 186}));
  // SetStyle replaces the whole style; a plain WS_BORDER takes one pixel each side and has no
  // caption, leaving 398 by 298.
  desktop().SetStyle(w, WS_BORDER);
  EXPECT_EQ(desktop().GetClientRect(w), (Rect{0, 0, 398, 298}));
  // A sizing frame uses SM_CXSIZEFRAME of 4: 400 - 8 = 392 wide and 300 - 4 - 23 - 4 = 269 high.
  desktop().SetStyle(w, WS_CAPTION | WS_THICKFRAME);
  EXPECT_EQ(desktop().GetClientRect(w), (Rect{0, 0, 392, 269}));
}

TEST_F(DesktopTest, FindsWindowsByClassAndTitleWithoutRegardToCase) {
  Hwnd excel = Window("XLMAIN");
  desktop().SetWindowText(excel, "Book1 - Excel");
  Hwnd desk = Child(excel, "XLDESK");
  Hwnd preview = Child(excel, "EXCELB");
  // Class and title match without regard to case, and a nullopt class matches any class. When both
  // are given, both must match, so a wrong title gives 0.
  EXPECT_EQ(desktop().FindWindow("XlMain"), excel);
  EXPECT_EQ(desktop().FindWindow(std::nullopt, "book1 - excel"), excel);
  EXPECT_EQ(desktop().FindWindow("XLMAIN", "Book2"), 0u);
  // FindWindowEx searches the children after the given sibling. preview, created last, comes
  // before desk, so starting after preview finds desk and starting after desk finds nothing.
  EXPECT_EQ(desktop().FindWindowEx(excel, 0, "excelb"), preview);
  EXPECT_EQ(desktop().FindWindowEx(excel, preview, std::nullopt), desk);
  EXPECT_EQ(desktop().FindWindowEx(excel, desk, std::nullopt), 0u);
}

TEST_F(DesktopTest, PostedMessagesPassTheHooksAndSentOnesGoStraightToTheProcedure) {
  Hwnd w = Window("W");
  std::vector<uint32_t> hooked;
  loop().AddHook([&](Message& m, bool&) { hooked.push_back(m.message); });
  // The posted message only waits in the queue, while SendMessage calls the procedure at once and
  // returns DefWindowProc's 0.
  desktop().PostMessage(w, WM_USER + 1, 7);
  EXPECT_EQ(desktop().SendMessage(w, WM_USER + 2, 8), 0);
  EXPECT_EQ(Received(w, WM_USER + 2), (std::vector<uintptr_t>{8}));
  EXPECT_TRUE(Received(w, WM_USER + 1).empty());
  // Pumping delivers the posted message through the hook; the hook never sees the sent one.
  loop().ProcessMessages();
  EXPECT_EQ(Received(w, WM_USER + 1), (std::vector<uintptr_t>{7}));
  EXPECT_EQ(hooked, (std::vector<uint32_t>{WM_USER + 1}));
  EXPECT_FALSE(desktop().PostMessage(0xDEAD, WM_CLOSE));
}

TEST_F(DesktopTest, CloseRequestsDestroyWindowsUnlessTheProcedureKeepsThem) {
  Hwnd plain = Window("Plain");
  Hwnd child = Child(plain, "Child");
  desktop().PostMessage(plain, WM_SYSCOMMAND, SC_CLOSE);
  loop().ProcessMessages();
  EXPECT_FALSE(desktop().IsWindow(plain));
  EXPECT_FALSE(desktop().IsWindow(child));
  EXPECT_EQ(Received(child, WM_DESTROY).size(), 1u);

  // A window whose procedure refuses WM_CLOSE stays; Alt+F4 asks its top-level window.
  Hwnd stubborn = Window("Stubborn");
  // Returning 0 for WM_CLOSE without calling DefWindowProc is what keeps the window; every other
  // message still gets default handling.
  desktop().SetWindowProc(stubborn, [this](Hwnd h, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
    received_.push_back(Message{h, msg, w, l});
    return msg == WM_CLOSE ? 0 : desktop().DefWindowProc(h, msg, w, l);
  });
  Hwnd edit = Child(stubborn, "Edit");
  desktop().SetFocus(edit);
  // With the focus in the child edit, Alt+F4 sends SC_CLOSE to stubborn, the top-level window
  // above the edit.
  desktop().KeyDown(VK_MENU);
  desktop().KeyDown(VK_F4);
  loop().ProcessMessages();
  EXPECT_TRUE(desktop().IsWindow(stubborn));
  EXPECT_EQ(Received(stubborn, WM_SYSCOMMAND), (std::vector<uintptr_t>{SC_CLOSE}));
  EXPECT_EQ(Received(stubborn, WM_CLOSE).size(), 1u);
}

TEST_F(DesktopTest, SystemCommandsMinimiseAndRestore) {
  Hwnd w = Window("W");
  // SendMessage acts at once, so no pump is needed; restoring brings back the original rectangle.
  desktop().SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_TRUE(desktop().IsIconic(w));
  desktop().SendMessage(w, WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(desktop().IsIconic(w));
  EXPECT_EQ(desktop().GetWindowRect(w), (Rect{100, 100, 500, 400}));
}

TEST_F(DesktopTest, APositionHandlerMayChangeTheNewSize) {
  Hwnd w = Window("W");
  // The new position arrives as a WindowPos pointer in lparam, and writes to it before
  // DefWindowProc change what is applied.
  desktop().SetWindowProc(w, [this](Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WindowPos*>(lp)->cx = 300;  // keeps its width
    return desktop().DefWindowProc(h, msg, wp, lp);
  });
  // Asked for 800 by 600, the window gets the handler's width of 300 and the requested height of
  // 600.
  desktop().MoveWindow(w, 0, 0, 800, 600);
  EXPECT_EQ(desktop().GetWindowRect(w), (Rect{0, 0, 300, 600}));
}

TEST_F(DesktopTest, KeysReachTheFocusAndUnhandledKeyDownsBecomeCharacters) {
  Hwnd w = Window("W");
  Hwnd edit = Child(w, "Edit");
  // Focusing a child also activates its top-level window.
  desktop().SetFocus(edit);
  EXPECT_EQ(desktop().GetForegroundWindow(), w);
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  // The hook logs every message in seen first; setting handled for the Tab key-down stops it
  // before the edit's procedure.
  loop().AddHook([&](Message& m, bool& handled) {
    seen.emplace_back(m.message, m.wparam);
    handled = m.message == WM_KEYDOWN && m.wparam == VK_TAB;  // the filter eats Tab
  });
  // Traced: Shift+A gives 'A', Shift+1 gives '!', Shift+0 gives nothing, Tab is eaten, and Caps
  // Lock toggles on so an unshifted B gives 'B'.
  desktop().KeyDown(VK_SHIFT);
  desktop().PressKey('A');
  desktop().PressKey('1');
  desktop().PressKey('0');  // Shift+0 makes no character on this keyboard
  desktop().KeyUp(VK_SHIFT);
  desktop().PressKey(VK_TAB);
  desktop().PressKey(VK_CAPITAL);
  desktop().PressKey('B');
  loop().ProcessMessages();

  std::vector<uintptr_t> chars = Received(edit, WM_CHAR);
  EXPECT_EQ(chars, (std::vector<uintptr_t>{'A', '!', 'B'}));
  // The character comes right after its key-down, before the key-up.
  auto at = std::find(seen.begin(), seen.end(), std::make_pair(WM_KEYDOWN, uintptr_t{'A'}));
  ASSERT_NE(at, seen.end());
  EXPECT_EQ(*(at + 1), std::make_pair(WM_CHAR, uintptr_t{'A'}));
  EXPECT_EQ(*(at + 2), std::make_pair(WM_KEYUP, uintptr_t{'A'}));
  // The key-downs that reach the edit are Shift, A, 1, 0, Caps Lock and B, six in all.
  EXPECT_EQ(Received(edit, WM_KEYDOWN).size(), 6u);  // Tab was handled by the hook
  // Caps Lock stays toggled after its key-up, while Shift reads as up after its KeyUp.
  EXPECT_TRUE(desktop().GetKeyState(VK_CAPITAL) & KEY_TOGGLED);
  EXPECT_FALSE(desktop().GetKeyState(VK_SHIFT) & KEY_DOWN);
}

TEST_F(DesktopTest, KeyStateKnowsModifiersAndFunctionKeys) {
  desktop().KeyDown(VK_LCONTROL);
  desktop().KeyDown(VK_RSHIFT);
  desktop().KeyDown(VK_F1 + 2);
  // The generic VK_CONTROL and VK_SHIFT read as down while either side's key is held.
  EXPECT_TRUE(desktop().GetKeyState(VK_CONTROL) & KEY_DOWN);
  EXPECT_TRUE(desktop().GetKeyState(VK_SHIFT) & KEY_DOWN);
  EXPECT_TRUE(desktop().GetAsyncKeyState(VK_F1 + 2) & KEY_DOWN);
  EXPECT_FALSE(desktop().GetKeyState(VK_F1) & KEY_DOWN);
  desktop().KeyDown(VK_LSHIFT);
  desktop().KeyUp(VK_RSHIFT);
  EXPECT_TRUE(desktop().GetKeyState(VK_SHIFT) & KEY_DOWN);  // the left one is still held
  desktop().KeyUp(VK_LSHIFT);
  EXPECT_FALSE(desktop().GetKeyState(VK_SHIFT) & KEY_DOWN);
}

TEST_F(DesktopTest, InputNeverReachesADisabledWindow) {
  Hwnd w = Window("W");
  Hwnd button = Child(w, "Button");
  // Disabling the top-level window blocks input to its child too.
  desktop().EnableWindow(w, false);
  desktop().Click(button, Point{5, 5});
  desktop().PostMessage(button, WM_USER);
  loop().ProcessMessages();
  EXPECT_TRUE(Received(button, WM_LBUTTONDOWN).empty());
  EXPECT_EQ(Received(button, WM_USER).size(), 1u);  // other messages still arrive
  desktop().EnableWindow(w, true);
  desktop().Click(button, Point{5, 5});
  loop().ProcessMessages();
  EXPECT_EQ(Received(button, WM_LBUTTONUP).size(), 1u);
  EXPECT_EQ(desktop().GetFocus(), button);  // a click focuses
}

TEST_F(DesktopTest, TheTaskSwitchGuardRefusesSwitchesToOtherPrograms) {
  WindowSpec word;
  word.class_name = "OpusApp";
  word.title = "Document1 - Word";
  word.style = WS_VISIBLE;
  // An explicit process id marks this window as another program's for the guard.
  word.process_id = 0x20000000;
  Hwnd office = desktop().CreateWindow(word);
  Hwnd own = Window("TBaseForm");
  desktop().SetForegroundWindow(own);
  bool blocked = true;
  // The guard reads blocked by reference, so the test can flip it later; a true result blocks the
  // switch.
  desktop().SetSwitchGuard([&] { return blocked; });

  // While blocked, Alt+Tab and the Windows key are swallowed before any window sees them.
  desktop().KeyDown(VK_MENU);
  desktop().PressKey(VK_TAB);
  desktop().PressKey(VK_LWIN);
  desktop().KeyUp(VK_MENU);
  loop().ProcessMessages();
  EXPECT_EQ(desktop().GetForegroundWindow(), own);
  EXPECT_FALSE(desktop().UserSwitchTo(office));
  EXPECT_TRUE(Received(own, WM_SYSKEYDOWN) == (std::vector<uintptr_t>{VK_MENU}));  // Alt+Tab never arrives
  EXPECT_TRUE(Received(own, WM_KEYDOWN).empty());                                  // nor the Windows key

  blocked = false;
  // With the guard open, Alt+Tab switches to the other program's window at once, with no pump.
  desktop().KeyDown(VK_MENU);
  desktop().PressKey(VK_TAB);
  desktop().KeyUp(VK_MENU);
  EXPECT_EQ(desktop().GetForegroundWindow(), office);
  // The program's own request is always honoured.
  blocked = true;
  EXPECT_TRUE(desktop().SetForegroundWindow(own));
}

TEST_F(DesktopTest, HidingTheForegroundWindowActivatesItsOwnerWithItsFocus) {
  Hwnd main = Window("Main");
  Hwnd page = Child(main, "Page");
  desktop().SetFocus(page);
  Hwnd box = Window("Box", 0, main);
  // box is owned by main, and activating box moves the focus away from page.
  desktop().SetForegroundWindow(box);
  EXPECT_EQ(desktop().GetFocus(), box);
  // Hiding the active owned window reactivates main and gives back the focus page held before.
  desktop().ShowWindow(box, SW_HIDE);
  EXPECT_EQ(desktop().GetForegroundWindow(), main);
  EXPECT_EQ(desktop().GetFocus(), page);
}

TEST_F(DesktopTest, WindowTimersDeliverWmTimerUntilTheWindowGoes) {
  Hwnd w = Window("W");
  std::vector<uintptr_t> hooked;
  loop().AddHook([&](Message& m, bool&) {
    if (m.message == WM_TIMER) hooked.push_back(m.wparam);
  });
  // Timer id 5 at 200 ms fires 5 times over 1000 ms, and each WM_TIMER passes the hook as a posted
  // message.
  EXPECT_TRUE(desktop().SetTimer(w, 5, 200));
  loop().RunFor(1000);
  EXPECT_EQ(Received(w, WM_TIMER).size(), 5u);
  EXPECT_EQ(hooked.size(), 5u);
  // Destroying the window kills its timers, and a destroyed window cannot get a new one.
  desktop().DestroyWindow(w);
  EXPECT_FALSE(loop().WindowTimerActive(w, 5));
  EXPECT_FALSE(desktop().SetTimer(w, 5, 200));
}

TEST_F(DesktopTest, MetricsAndScreenStateHaveWindowsTenDefaults) {
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CYCAPTION), 23);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CXSIZEFRAME), 4);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CYSIZEFRAME), 4);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(desktop().ScreenDpi(), 96);
  // ControlsOf reaches the desktop's test settings; a metric of 0 is returned as it is, with no
  // fallback.
  ControlsOf(desktop()).SetSystemMetric(SM_CYCAPTION, 0);  // a failing metric
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CYCAPTION), 0);

  bool on = false;
  EXPECT_EQ(desktop().IsCompositionEnabled(&on), S_OK);
  EXPECT_TRUE(on);
  // On this profile, turning composition off reports S_OK but leaves it on; the two-monitor
  // profile makes it switchable.
  EXPECT_EQ(desktop().EnableComposition(false), S_OK);  // cannot be switched off on this system
  desktop().IsCompositionEnabled(&on);
  EXPECT_TRUE(on);
  ControlsOf(desktop()).SetCompositionQueryResult(E_FAIL);
  EXPECT_EQ(desktop().IsCompositionEnabled(&on), E_FAIL);

  EXPECT_TRUE(desktop().SetScreenSaverRunning(true));
  EXPECT_TRUE(desktop().ScreenSaverRunning());
  // Once the parameter call is set to fail, SetScreenSaverRunning returns false and the running
  // state stays as it was.
  ControlsOf(desktop()).SetSystemParametersFail(true);
  EXPECT_FALSE(desktop().SetScreenSaverRunning(false));
  EXPECT_TRUE(desktop().ScreenSaverRunning());
}

class ProfileDesktopTest : public DesktopTest {
 protected:
  // The default profile replaces the empty desktop, so the shell windows exist from the start.
  ProfileDesktopTest() : DesktopTest(MachineProfile::Default()) {}
};

TEST_F(ProfileDesktopTest, TheDefaultProfileHasTheTaskBarAndTheDesktopWindow) {
  Hwnd tray = desktop().FindWindow("Shell_TrayWnd");
  ASSERT_NE(tray, 0u);
  // The tray is topmost and first, 40 pixels tall along the bottom of the 1920 by 1080 screen.
  EXPECT_EQ(desktop().TopLevelWindows().front(), tray);
  EXPECT_TRUE(desktop().IsTopmost(tray));
  EXPECT_EQ(desktop().GetWindowRect(tray), (Rect{0, 1040, 1920, 1080}));
  EXPECT_NE(desktop().FindWindowEx(tray, 0, "Start"), 0u);

  Hwnd progman = desktop().FindWindow("Progman", "Program Manager");
  ASSERT_NE(progman, 0u);
  // Progman sits last, behind every other top-level window, and belongs to a process other than
  // the test's own.
  EXPECT_EQ(desktop().TopLevelWindows().back(), progman);
  Hwnd view = desktop().FindWindowEx(progman, 0, "SHELLDLL_DefView");
  EXPECT_NE(view, 0u);
  EXPECT_NE(desktop().GetWindowProcessId(progman), desktop().OwnProcessId());

  // The task bar keeps its place in the work area until it hides itself.
  EXPECT_EQ(desktop().WorkArea(), (Rect{0, 0, 1920, 1040}));
  // The work area leaves out the tray's 40 pixels, giving 1040 high. Hiding the tray window alone
  // keeps that; only the auto-hide app-bar state gives the full 1080.
  EXPECT_EQ(desktop().AppBarState(), ABS_ALWAYSONTOP);
  desktop().ShowWindow(tray, SW_HIDE);
  EXPECT_EQ(desktop().WorkArea(), (Rect{0, 0, 1920, 1040}));
  desktop().SetAppBarState(ABS_AUTOHIDE | ABS_ALWAYSONTOP);
  EXPECT_EQ(desktop().WorkArea(), (Rect{0, 0, 1920, 1080}));

  // The windows of explorer.exe go when it ends.
  uint32_t explorer = desktop().GetWindowProcessId(tray);
  // The tray and Progman share one process, and terminating it removes both windows.
  EXPECT_EQ(desktop().GetWindowProcessId(progman), explorer);
  ASSERT_TRUE(tm_.machine().processes().Terminate(explorer, 0));
  EXPECT_EQ(desktop().FindWindow("Shell_TrayWnd"), 0u);
  EXPECT_EQ(desktop().FindWindow("Progman"), 0u);
}

TEST_F(ProfileDesktopTest, AProcessEndedOnAnotherThreadLosesItsWindowsOnTheLoop) {
  uint32_t explorer = desktop().GetWindowProcessId(desktop().FindWindow("Shell_TrayWnd"));
  // Terminating the process from another thread leaves its windows in place until the loop runs.
  std::thread watch([&] { tm_.machine().processes().Terminate(explorer, 0); });
  watch.join();
  EXPECT_NE(desktop().FindWindow("Shell_TrayWnd"), 0u);  // the desktop is not touched off its thread
  loop().ProcessMessages();
  EXPECT_EQ(desktop().FindWindow("Shell_TrayWnd"), 0u);
}

class TwoMonitorDesktopTest : public DesktopTest {
 protected:
  // The extra JSON replaces the screen object with a 1280 by 1024 primary monitor and a second
  // monitor from 1280 to 3200. It also sets a 30-pixel caption and makes composition switchable;
  // other metrics keep their defaults.
  TwoMonitorDesktopTest()
      : DesktopTest(EmptyDesktop({{"screen",
                                   {{"width", 1280},
                                    {"height", 1024},
                                    {"monitors", {{{"rect", {0, 0, 1280, 1024}}}, {{"rect", {1280, 0, 3200, 1080}}}}}}},
                                  {"metrics", {{"SM_CYCAPTION", 30}}},
                                  {"desktop", {{"composition_switchable", true}}}})) {}
};

TEST_F(TwoMonitorDesktopTest, ProfileGivesMonitorsMetricsAndComposition) {
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CMONITORS), 2);
  // The virtual screen spans both monitors, ending at 3200.
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CYCAPTION), 30);
  EXPECT_EQ(desktop().GetSystemMetrics(SM_CXSIZEFRAME), 4);  // not in the profile: the default

  Hwnd w = Window("W");
  // Placed at 2000, the window lies on the second monitor, which is not the primary one.
  desktop().MoveWindow(w, 2000, 100, 400, 300);
  auto info = desktop().GetMonitorInfo(desktop().MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rect, (Rect{1280, 0, 3200, 1080}));
  EXPECT_FALSE(info->primary);
  // At 5000 the window is past 3200 and on no monitor. DEFAULTTONULL then gives 0, while
  // DEFAULTTONEAREST picks the second monitor.
  desktop().MoveWindow(w, 5000, 100, 400, 300);
  EXPECT_EQ(desktop().MonitorFromWindow(w, MONITOR_DEFAULTTONULL), 0u);
  EXPECT_EQ(desktop().GetMonitorInfo(desktop().MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST))->rect.left, 1280);

  bool on = true;
  // With composition switchable, turning it off takes effect.
  desktop().EnableComposition(false);
  desktop().IsCompositionEnabled(&on);
  EXPECT_FALSE(on);
}

}  // namespace
