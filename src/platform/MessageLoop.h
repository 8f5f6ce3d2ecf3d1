#pragma once
// The single user-interface queue. Posted tasks and window messages run in
// order; timers fire when they are due and the queue is empty, as on the
// desktop the client was written for. Application hooks see every queued
// message before it is dispatched. Nested loops (ProcessMessages inside a
// long operation, modal windows) run the same queue.
//
// Thread: Post, PostMessage and the external-work counter may be used from any
// thread (HTTP transfers, the browser pipe, child processes); everything else
// belongs to the user-interface thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace platform {

using Hwnd = uintptr_t;  // 0 is no window

struct Message {
  Hwnd hwnd = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

class MessageLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;
  // Sets `handled` to stop dispatch; later hooks still see the message.
  using Hook = std::function<void(Message& msg, bool& handled)>;
  using Dispatcher = std::function<void(const Message& msg)>;

  explicit MessageLoop(Clock& clock) : clock_(clock) {}

  Clock& clock() { return clock_; }

  void Post(Task task);
  void PostMessage(const Message& msg);

  // A periodic timer; the first tick is one interval from now.
  TimerId SetTimer(uint32_t interval_ms, Task on_tick);
  void KillTimer(TimerId id);
  bool TimerActive(TimerId id) const { return timers_.count(id) != 0; }

  // Hooks run newest first.
  int AddHook(Hook hook);
  void RemoveHook(int id);
  // Receives window messages that no hook handled (the desktop's window procedures).
  void SetDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }

  // Work that another thread will post when it ends (a transfer, a child
  // process). While any is pending the virtual clock does not run ahead.
  void BeginExternal();
  void EndExternal();

  // Runs everything queued and every due timer, then returns.
  void ProcessMessages();
  // Runs the loop until `done` holds. On the virtual clock, idle time jumps to
  // the next timer; returns false when nothing could ever make `done` true
  // (no timers, no work, no external work pending).
  bool RunUntil(const std::function<bool()>& done);
  // Runs the loop for `ms` milliseconds of the clock.
  void RunFor(uint32_t ms);
  // Runs until Quit.
  void Run();
  void Quit();
  bool QuitRequested() const { return quit_; }

 private:
  struct Item {
    Task task;
    Message msg;
    bool is_task = true;
  };
  struct Timer {
    uint32_t interval;
    uint32_t due;
    Task on_tick;
  };

  bool RunOne();
  bool FireDueTimer();
  void Deliver(Message msg);
  // Milliseconds until the next timer is due, or -1 with none.
  int64_t NextTimerDelay();
  // Blocks (real time) until something is posted or `ms` pass; -1 waits long.
  void WaitForPost(int64_t ms);

  Clock& clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  int external_ = 0;
  std::map<TimerId, Timer> timers_;
  TimerId next_timer_ = 1;
  std::vector<std::pair<int, Hook>> hooks_;
  int next_hook_ = 1;
  Dispatcher dispatcher_;
  bool quit_ = false;
};

}  // namespace platform
