/*
 * Tests TWatchThread, which ends a WINWORD process that has no window after it has been seen on
 * repeated looks. The fixture keeps only simulated processes and adds one WINWORD. The mode and
 * busy flag are read through the callbacks on every check, so a test can change mode_ and busy_
 * after the watcher is built.
 */
#include "exam/WatchThread.h"

#include <gtest/gtest.h>

#include "StandInControls.h"
#include "TestMachine.h"
#include "exam/ProcessUtils.h"
#include "platform/Desktop.h"

using testing_support::ControlsOf;
using testing_support::SystemFixture;

namespace {

class WatchThreadTest : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    ControlsOf(Procs()).SetIncludeReal(false);
    word_ = Procs().AddSimulated("WINWORD.EXE", "C:\\Office\\WINWORD.EXE");
  }
  platform::Processes& Procs() { return tm_->machine().processes(); }
  uint32_t word_ = 0;
  // Mode 3 is the only mode in which the watcher watches, and then only while not busy.
  int mode_ = 3;
  bool busy_ = false;
};

TEST_F(WatchThreadTest, AWindowLessWordIsEndedOnTheEleventhFinding) {
  TWatchThread watch(0, {[this] { return mode_; }, [this] { return busy_; }});
  EXPECT_TRUE(watch.Watching());
  // Look returns true only when it ends the process: the first ten findings leave it running and
  // the eleventh ends it.
  for (int i = 1; i <= 10; ++i) EXPECT_FALSE(watch.Look()) << i;
  EXPECT_TRUE(Procs().Find(word_).has_value());
  EXPECT_TRUE(watch.Look());
  EXPECT_FALSE(Procs().Find(word_).has_value());
}

TEST_F(WatchThreadTest, WordWithItsWindowIsNeverEnded) {
  platform::WindowSpec spec;
  spec.class_name = "OpusApp";
  spec.title = "Word";
  spec.process_id = word_;
  tm_->machine().desktop().CreateWindow(spec);
  // The busy callback is left empty here, and watching still goes on.
  TWatchThread watch(0, {[this] { return mode_; }, {}});
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(watch.Look());
  EXPECT_TRUE(Procs().Find(word_).has_value());
}

TEST_F(WatchThreadTest, OnlyAnIdleOneApplicationPracticalTestIsWatched) {
  TWatchThread watch(0, {[this] { return mode_; }, [this] { return busy_; }});
  for (int mode : {0, 1, 2}) {
    mode_ = mode;
    EXPECT_FALSE(watch.Watching()) << mode;
  }
  mode_ = 3;
  busy_ = true;
  EXPECT_FALSE(watch.Watching());
}

TEST_F(WatchThreadTest, TheThreadStopsPromptlyWhileWaitingOnTheClock) {
  TWatchThread watch(0, {[this] { return mode_; }, {}});
  // Stop must return while the thread waits, and the process still running shows that nothing was
  // ended before the stop.
  watch.Start();
  watch.Stop();  // the thread waits on the virtual clock, which nobody advances
  EXPECT_TRUE(Procs().Find(word_).has_value());
}

}  // namespace
