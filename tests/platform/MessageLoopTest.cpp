/*
 * Tests MessageLoop against a VirtualClock, so time moves only when the loop runs for a span or
 * the test advances the clock, and no test waits on the wall clock. Posted tasks, posted messages,
 * timers and window timers all pass through the one loop. Hooks see each message before the
 * dispatcher and can mark it handled, which keeps it from being dispatched. RunUntil returns true
 * once its condition holds and false when nothing is left that could make it hold. BeginExternal
 * and EndExternal bracket work that another thread will post.
 */
#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using platform::Message;
using platform::MessageLoop;
using platform::VirtualClock;

TEST(MessageLoopTest, TimersFireOnTheVirtualClockWithoutPilingUp) {
  VirtualClock clock;
  MessageLoop loop(clock);
  std::vector<uint32_t> ticks;
  uint32_t start = clock.NowMs();
  loop.SetTimer(200, [&] { ticks.push_back(clock.NowMs() - start); });
  loop.RunFor(1000);
  // Ticks are measured from start, so a 200 ms timer over a 1000 ms run fires at 200, 400, 600,
  // 800 and at 1000 itself.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{200, 400, 600, 800, 1000}));
  // A long stall gives one tick, not one per missed interval.
  clock.Advance(5000);
  ticks.clear();
  // After 5000 ms, 25 intervals have gone by, yet this one pass fires the timer once.
  loop.ProcessMessages();
  EXPECT_EQ(ticks.size(), 1u);
}

TEST(MessageLoopTest, TasksRunInOrderAndATimerCanKillItself) {
  VirtualClock clock;
  MessageLoop loop(clock);
  std::string order;
  // A task posted while a task is running goes behind b, which was already queued, giving abc.
  loop.Post([&] {
    order += "a";
    loop.Post([&] { order += "c"; });
  });
  loop.Post([&] { order += "b"; });
  // Captured by reference so the callback sees the id that SetTimer returned, not the initial 0.
  MessageLoop::TimerId id = 0;
  id = loop.SetTimer(100, [&] {
    order += "t";
    loop.KillTimer(id);
  });
  // Runs the three queued tasks; the timer is not yet due at 100 ms, so t is not added.
  loop.ProcessMessages();
  EXPECT_EQ(order, "abc");
  EXPECT_FALSE(loop.RunUntil([] { return false; }));  // the timer fires once, then nothing is left
  EXPECT_EQ(order, "abct");
}

TEST(MessageLoopTest, EveryHookSeesEveryMessageNewestFirst) {
  VirtualClock clock;
  MessageLoop loop(clock);
  std::vector<std::string> seen;
  loop.AddHook([&](Message&, bool& handled) {
    seen.push_back(handled ? "old:handled" : "old");
  });
  // Added last, so it runs first: it marks message 7 handled, and the older hook then sees it as
  // handled.
  loop.AddHook([&](Message& m, bool& handled) {
    seen.push_back("new");
    handled = m.message == 7;
  });
  int dispatched = 0;
  loop.SetDispatcher([&](const Message&) { ++dispatched; });
  loop.PostMessage(Message{1, 7, 0, 0});
  loop.PostMessage(Message{1, 8, 0, 0});
  loop.ProcessMessages();
  EXPECT_EQ(seen, (std::vector<std::string>{"new", "old:handled", "new", "old"}));
  // Only message 8, which no hook handled, reaches the dispatcher.
  EXPECT_EQ(dispatched, 1);
}

TEST(MessageLoopTest, WorkPostedFromAnotherThreadEndsTheWait) {
  VirtualClock clock;
  MessageLoop loop(clock);
  bool done = false;
  // Opened before the worker starts, so RunUntil keeps waiting on an empty queue instead of
  // returning false; the worker closes it after posting.
  loop.BeginExternal();
  std::thread worker([&] {
    loop.Post([&] { done = true; });
    loop.EndExternal();
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done; }));
  worker.join();
}

TEST(MessageLoopTest, RunUntilStopsAsSoonAsDoneHolds) {
  VirtualClock clock;
  MessageLoop loop(clock);
  bool done = false;
  std::string order;
  loop.Post([&] {
    order += "a";
    done = true;
  });
  loop.Post([&] { order += "b"; });
  // done is checked after each task, so the loop returns right after a and leaves b queued.
  EXPECT_TRUE(loop.RunUntil([&] { return done; }));
  EXPECT_EQ(order, "a");  // the work behind it waits for the outer loop
  loop.ProcessMessages();
  EXPECT_EQ(order, "ab");
}

TEST(MessageLoopTest, AMessagePostedNextIsTakenBeforeTheQueue) {
  VirtualClock clock;
  MessageLoop loop(clock);
  std::vector<uint32_t> seen;
  loop.SetDispatcher([&](const Message& m) {
    seen.push_back(m.message);
    // PostMessageNext puts 2 ahead of 3, even though 3 was queued first.
    if (m.message == 1) loop.PostMessageNext(Message{1, 2, 0, 0});
  });
  loop.PostMessage(Message{1, 1, 0, 0});
  loop.PostMessage(Message{1, 3, 0, 0});
  loop.ProcessMessages();
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(MessageLoopTest, WindowTimersBelongToTheirWindowAndRestartWhenSetAgain) {
  VirtualClock clock;
  MessageLoop loop(clock);
  std::map<platform::Hwnd, int> ticks;
  int hooked = 0;
  // Counts WM_TIMER messages for every window, because the hook sees each message before dispatch.
  loop.AddHook([&](Message& m, bool&) { hooked += m.message == platform::WM_TIMER; });
  loop.SetDispatcher([&](const Message& m) {
    if (m.message == platform::WM_TIMER && m.wparam == 7) ++ticks[m.hwnd];
  });
  loop.SetWindowTimer(1, 7, 100);
  loop.SetWindowTimer(2, 7, 300);
  // Over 300 ms, window 1's 100 ms timer fires three times and window 2's 300 ms timer once, so
  // the hook sees four WM_TIMER messages.
  loop.RunFor(300);
  EXPECT_EQ(ticks[1], 3);
  EXPECT_EQ(ticks[2], 1);
  EXPECT_EQ(hooked, 4);
  loop.SetWindowTimer(1, 7, 1000);  // the same id again: one timer, new interval
  // Window 1's timer, restarted at 300 with 1000 ms, is not due until 1300, so it stays at 3.
  // Window 2 fires at 600, 900 and 1200, reaching 4.
  loop.RunFor(900);
  EXPECT_EQ(ticks[1], 3);
  EXPECT_EQ(ticks[2], 4);
  loop.KillWindowTimers(2);
  EXPECT_FALSE(loop.WindowTimerActive(2, 7));
  // The result tells whether a timer was there to kill: true the first time, false once it is
  // gone.
  EXPECT_TRUE(loop.KillWindowTimer(1, 7));
  EXPECT_FALSE(loop.KillWindowTimer(1, 7));
}
