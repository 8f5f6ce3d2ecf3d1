#pragma once
// The single user-interface queue. Posted tasks and window messages run in
// order; timers fire when they are due and the queue is empty, as on the
// desktop the client was written for. Application hooks see every queued
// message before it is dispatched (messages sent straight to a window do not
// pass them). Nested loops (ProcessMessages inside a long operation, modal
// windows) run the same queue.
//
// Timers come in two kinds: plain timers run a task; window timers deliver
// WM_TIMER to their window through the hooks and the dispatcher, as the
// desktop's timers do. The desktop installs itself as the dispatcher and owns
// the window procedures.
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
#include "platform/WindowMessages.h"

namespace platform {

using Hwnd = uintptr_t;  // 0 is no window

struct Message {
  Hwnd hwnd = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  // Made by the keyboard or mouse (not posted by a program): the desktop's
  // key state follows such messages as they are taken from the queue.
  bool from_input = false;
  // The character a key-down made on the keyboard in front of the page (its
  // own layout, a letter beyond ASCII); the desktop types it in place of its
  // own translation of the key code. 0: the desktop's keyboard makes it.
  char32_t typed = 0;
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

  // Puts a message at the head of the queue, so it is the next one taken
  // (the character message that key translation makes from a key-down).
  void PostMessageNext(const Message& msg);

  // A periodic timer; the first tick is one interval from now.
  TimerId SetTimer(uint32_t interval_ms, Task on_tick);
  void KillTimer(TimerId id);
  bool TimerActive(TimerId id) const { return timers_.count(id) != 0; }

  // A timer owned by a window: each tick delivers {hwnd, WM_TIMER, id, 0}
  // through the hooks and the dispatcher. Setting the same (hwnd, id) again
  // restarts it with the new interval.
  void SetWindowTimer(Hwnd hwnd, uintptr_t id, uint32_t interval_ms);
  // False when the window had no such timer.
  bool KillWindowTimer(Hwnd hwnd, uintptr_t id);
  // Every timer of a window (the window is being destroyed).
  void KillWindowTimers(Hwnd hwnd);
  bool WindowTimerActive(Hwnd hwnd, uintptr_t id) const { return window_timers_.count({hwnd, id}) != 0; }

  // Hooks run newest first.
  int AddHook(Hook hook);
  void RemoveHook(int id);
  // Receives window messages that no hook handled (the desktop's window procedures).
  void SetDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  // Sees every input message as it is taken from the queue, before the hooks.
  void SetInputTracker(Dispatcher tracker) { input_tracker_ = std::move(tracker); }

  // Work that another thread will post when it ends (a transfer, a child
  // process). While any is pending the virtual clock does not run ahead.
  void BeginExternal();
  void EndExternal();

  // Runs everything queued and every due timer, then returns.
  void ProcessMessages();
  // Runs the loop until `done` holds, testing it before each message, task or
  // timer tick (a modal window ends as soon as its result is set, before the
  // work queued behind the click). On the virtual clock, idle time jumps to
  // the next timer; returns false when nothing could ever make `done` true
  // (no timers, no work, no external work pending).
  bool RunUntil(const std::function<bool()>& done);
  // Runs the loop for `ms` milliseconds of the clock.
  void RunFor(uint32_t ms);
  // Runs until Quit.
  void Run();
  void Quit();
  bool QuitRequested() const { return quit_; }
  // How many RunUntil loops are running inside each other (0 outside any).
  int depth() const { return depth_; }
  // How many modal windows are running their loops (0 outside any). A modal
  // window counts itself in for as long as its loop runs.
  int modal_depth() const { return modal_depth_; }
  void EnterModal() { ++modal_depth_; }
  void LeaveModal() { --modal_depth_; }
  // Nothing is queued (timers aside).
  bool QueueEmpty();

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
  std::map<std::pair<Hwnd, uintptr_t>, TimerId> window_timers_;
  std::vector<std::pair<int, Hook>> hooks_;
  int next_hook_ = 1;
  Dispatcher dispatcher_;
  Dispatcher input_tracker_;
  bool quit_ = false;
  int depth_ = 0;
  int modal_depth_ = 0;
};

}  // namespace platform
