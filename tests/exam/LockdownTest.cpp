// The desktop lockdown controls working together as the session uses them:
// survey, hide, and release.

#include <gtest/gtest.h>

#include "StandInControls.h"
#include "TestMachine.h"
#include "exam/AeroControl.h"
#include "exam/Environment.h"
#include "exam/Limit.h"
#include "exam/SideBarControl.h"
#include "exam/TaskBarControl.h"
#include "exam/ViewControl.h"
#include "platform/Desktop.h"

using platform::Hwnd;
using testing_support::ControlsOf;
using testing_support::SystemFixture;

namespace {

// The profile is read from profile_, a Windows 7 profile by default; a subclass must set it before
// the base SetUp builds the machine.
class LockdownTest : public SystemFixture {
 protected:
  platform::MachineProfile Profile() override { return profile_; }
  platform::Desktop& Desk() { return tm_->machine().desktop(); }
  Hwnd Tray() { return Desk().FindWindow("Shell_TrayWnd"); }
  std::string Value(const TProperties& list, const std::string& key) { return list.GetValue(key); }

  platform::MachineProfile profile_ = testing_support::Windows7Profile();
};

// Surveys first, then hides the task bar, ends the sidebar and turns composition off, then undoes
// each step and checks the desktop got its state back.
TEST_F(LockdownTest, HideAndResumeOnWindows7) {
  TProperties list(tm_->temp().str() + "/envcheck.txt");
  ASSERT_TRUE(Environment->Survey(list));
  EXPECT_EQ(list.GetValue("env.sidebarproc"), "True");
  EXPECT_EQ(list.GetValue("env.sidebarshow"), "True");
  EXPECT_EQ(list.GetValue("env.aero"), "True");

  uint32_t before = tm_->clock().NowMs();
  EXPECT_EQ(ViewControl->HideTaskBar(), 0);
  EXPECT_EQ(tm_->clock().NowMs() - before, 3000u);  // the task bar's wait runs on the clock
  EXPECT_FALSE(Desk().IsWindowVisible(Tray()));
  EXPECT_FALSE(Desk().IsWindowVisible(Desk().FindWindow("Button", "スタート")));
  EXPECT_TRUE(Desk().AppBarState() & platform::ABS_AUTOHIDE);
  EXPECT_EQ(ViewControl->HideSideBar(), 0);
  // Hiding the sidebar ends its process, so its window disappears; resuming starts it again.
  EXPECT_EQ(Desk().FindWindow("SideBar_AppBarWindow"), 0u);  // its process ended
  EXPECT_EQ(ViewControl->DisableAero(), 0);
  bool on = true;
  Desk().IsCompositionEnabled(&on);
  EXPECT_FALSE(on);

  EXPECT_EQ(ViewControl->ResumeTaskBar(), 0);
  EXPECT_TRUE(Desk().IsWindowVisible(Tray()));
  EXPECT_FALSE(Desk().AppBarState() & platform::ABS_AUTOHIDE);  // it did not hide itself before
  EXPECT_EQ(ViewControl->ResumeSideBar(), 0);
  EXPECT_NE(Desk().FindWindow("SideBar_AppBarWindow"), 0u);
  // EnableAero is given the surveyed value, so composition comes back only when the survey saw it
  // on.
  EXPECT_EQ(ViewControl->EnableAero(list.GetValue("env.aero")), 0);
  Desk().IsCompositionEnabled(&on);
  EXPECT_TRUE(on);
}

// A task bar that auto-hid before the lockdown auto-hides again after the release, even though the
// state was cleared in between.
TEST_F(LockdownTest, AnAutoHidingTaskBarHidesItselfAgainAfterTheRelease) {
  Desk().SetAppBarState(platform::ABS_AUTOHIDE);
  TProperties list(tm_->temp().str() + "/envcheck.txt");
  TaskBar->Survey(list);
  EXPECT_EQ(list.GetValue("env.autohide"), "True");
  EXPECT_EQ(list.GetValue("env.topmost"), "False");
  ViewControl->HideTaskBar();
  Desk().SetAppBarState(0);
  ViewControl->ResumeTaskBar();
  EXPECT_TRUE(Desk().AppBarState() & platform::ABS_AUTOHIDE);
}

// With composition off at survey time, enabling restores it as off.
TEST_F(LockdownTest, AeroStaysOffWhenItWasOff) {
  AeroControl->SetEnabled(false);
  TProperties list(tm_->temp().str() + "/envcheck.txt");
  list.SetValue("env.aero", AeroControl->Survey());
  EXPECT_EQ(list.GetValue("env.aero"), "False");
  EXPECT_EQ(ViewControl->EnableAero(list.GetValue("env.aero")), 0);
  bool on = true;
  Desk().IsCompositionEnabled(&on);
  EXPECT_FALSE(on);
}

// With no tray window, HideTaskBar returns −1 and logs the failure as its last message.
TEST_F(LockdownTest, AMissingTaskBarFailsTheStep) {
  Desk().DestroyWindow(Tray());
  EXPECT_EQ(ViewControl->HideTaskBar(), -1);
  auto log = LogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "TViewControl.HideTaskBar(E): TTaskBar.SetVisible(235):task bar window handle not found.");
}

// Enabling the limiter returns 1, sets the screen saver running flag and blocks switching to
// another program's window; disabling clears both.
TEST_F(LockdownTest, TheLimiterBlocksSwitchingToOtherPrograms) {
  tm_->machine().task_switch().Load(TESSERA_BINARY_DIR);
  platform::WindowSpec spec;
  spec.class_name = "Notepad";
  spec.title = "memo";
  spec.style = platform::WS_VISIBLE;
  spec.process_id = tm_->machine().processes().AddSimulated("notepad.exe", "C:\\Windows\\notepad.exe");
  Hwnd other = Desk().CreateWindow(spec);
  TLimit limit(0);
  EXPECT_EQ(limit.SetEnabled(true), 1);
  EXPECT_TRUE(Desk().ScreenSaverRunning());
  EXPECT_FALSE(Desk().UserSwitchTo(other));
  EXPECT_EQ(limit.SetEnabled(false), 1);
  EXPECT_FALSE(Desk().ScreenSaverRunning());
  EXPECT_TRUE(Desk().UserSwitchTo(other));
  // A failing system-parameter call is reported as 0.
  ControlsOf(Desk()).SetSystemParametersFail(true);
  EXPECT_EQ(limit.SetEnabled(true), 0);
  // Turns the limiter off again so the failing-call state does not carry into teardown.
  limit.SetEnabled(false);
}

class Windows8LockdownTest : public LockdownTest {
 protected:
  // profile_ is set before the base SetUp, because that is where the machine is built from
  // Profile().
  void SetUp() override {
    profile_ = testing_support::ProfileWith({{"windows", {{"major", 6}, {"minor", 2}}}});
    LockdownTest::SetUp();
  }
};

// On 6.2 the sidebar survey writes nothing, and hiding the sidebar succeeds while leaving its
// process running.
TEST_F(Windows8LockdownTest, SidebarStepsDoNothingOutsideVistaAnd7) {
  uint32_t sidebar = tm_->machine().processes().AddSimulated("sidebar.exe", "sidebar.exe");
  TProperties list(tm_->temp().str() + "/envcheck.txt");
  SideBarControl->Survey(list);
  EXPECT_TRUE(list.Lines().empty());
  EXPECT_EQ(ViewControl->HideSideBar(), 0);
  EXPECT_TRUE(tm_->machine().processes().Find(sidebar).has_value());
}

}  // namespace
