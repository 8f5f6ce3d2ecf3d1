/*
 * Tests TWaitForm, the topmost progress window, on a test machine with a 1920×1080 screen and a
 * test clock that the form's steps advance.
 */
#include "windows/WaitForm.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using namespace platform;
using testing_support::TestMachine;

namespace {

class WaitFormTest : public ::testing::Test {
 protected:
  Desktop& desktop() { return tm_.machine().desktop(); }
  TestMachine tm_;
};

TEST_F(WaitFormTest, IsCreatedVisibleOnTopAndCentredAsAPlainBorderedWindow) {
  TWaitForm wait;
  EXPECT_TRUE(wait.visible());
  EXPECT_TRUE(desktop().IsTopmost(wait.handle()));
  EXPECT_EQ(desktop().GetStyle(wait.handle()), WS_BORDER | WS_VISIBLE);
  EXPECT_EQ(wait.width(), 243);
  EXPECT_EQ(wait.height(), 93);
  // Centred: (1920 − 243) / 2 = 838 and (1080 − 93) / 2 = 493.
  EXPECT_EQ(wait.left(), (1920 - 243) / 2);
  EXPECT_EQ(wait.top(), (1080 - 93) / 2);
  EXPECT_EQ(wait.Label2.caption(), "しばらくお待ちください...");
  EXPECT_EQ(wait.ProgressBar1.bar_color(), Rgb(0, 255, 0));
  EXPECT_EQ(desktop().FindWindow("TWaitForm"), wait.handle());
}

TEST_F(WaitFormTest, TenStepsOfTenFillTheBarInThreeSecondsOfClockTime) {
  TWaitForm wait;
  wait.Hide();
  wait.Begin();
  EXPECT_EQ(wait.ProgressBar1.position(), 0);
  uint32_t start = tm_.clock().NowMs();
  int paints = wait.paint_count();
  for (int i = 1; i <= 10; ++i) wait.Step(10, "step " + std::to_string(i));
  EXPECT_EQ(wait.ProgressBar1.position(), 100);
  EXPECT_EQ(wait.ProgressBar1.max(), 100);
  // Ten steps take 3000 ms on the test clock, which is 300 ms each.
  EXPECT_EQ(tm_.clock().NowMs() - start, 3000u);
  EXPECT_EQ(wait.Label1.caption(), "step 10");
  // One repaint per step.
  EXPECT_EQ(wait.paint_count() - paints, 10);
}

TEST_F(WaitFormTest, EachStepPutsItBackOnTop) {
  TWaitForm wait;
  WindowSpec other;
  other.class_name = "OpusApp";
  other.style = WS_VISIBLE;
  other.ex_style = WS_EX_TOPMOST;
  Hwnd word = desktop().CreateWindow(other);
  // The new topmost window is in front before the step runs.
  EXPECT_EQ(desktop().TopLevelWindows().front(), word);
  wait.Step(10, "x");
  EXPECT_EQ(desktop().TopLevelWindows().front(), wait.handle());
}

TEST_F(WaitFormTest, ShowingStartsAtZeroAndHidingProcessesPendingMessages) {
  TWaitForm wait;
  wait.ProgressBar1.SetPosition(40);
  bool ran = false;
  // Posted before Hide, so the check shows that Hide ran the pending message.
  tm_.machine().loop().Post([&] { ran = true; });
  wait.Hide();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(wait.visible());
  wait.Show();
  // Show resets the bar from 40 back to 0.
  EXPECT_EQ(wait.ProgressBar1.position(), 0);
}

}  // namespace
