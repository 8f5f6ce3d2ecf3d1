/*
 * Runs the user-interface queue: tasks and messages come from a locked deque, timers from a map
 * checked only when the deque is empty, and nested run loops drain both. Only the deque and the
 * external-work counter are locked, because other threads only post. When idle on a real clock the
 * loop blocks on the condition variable. On a virtual clock it moves the clock to the next timer,
 * unless external work is pending.
 */
#include "platform/MessageLoop.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
// Signed distance between two wrapping tick counts.
int64_t TicksUntil(uint32_t now, uint32_t due) { return static_cast<int32_t>(due - now); }
}  // namespace

void MessageLoop::Post(Task task) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(Item{std::move(task), {}, true});
  }
  cv_.notify_all();
}

void MessageLoop::PostMessage(const Message& msg) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(Item{nullptr, msg, false});
  }
  cv_.notify_all();
}

void MessageLoop::PostMessageNext(const Message& msg) {
  {
    std::lock_guard lock(mu_);
    queue_.push_front(Item{nullptr, msg, false});
  }
  cv_.notify_all();
}

MessageLoop::TimerId MessageLoop::SetTimer(uint32_t interval_ms, Task on_tick) {
  TimerId id = next_timer_++;
  timers_[id] = Timer{interval_ms, clock_.NowMs() + interval_ms, std::move(on_tick)};
  return id;
}

void MessageLoop::KillTimer(TimerId id) { timers_.erase(id); }

void MessageLoop::SetWindowTimer(Hwnd hwnd, uintptr_t id, uint32_t interval_ms) {
  // Killing first drops the old task, so a restart leaves one timer per (hwnd, id) whose first
  // tick is a new interval from now.
  KillWindowTimer(hwnd, id);
  window_timers_[{hwnd, id}] = SetTimer(interval_ms, [this, hwnd, id] { Deliver(Message{hwnd, WM_TIMER, id, 0}); });
}

bool MessageLoop::KillWindowTimer(Hwnd hwnd, uintptr_t id) {
  auto it = window_timers_.find({hwnd, id});
  if (it == window_timers_.end()) return false;
  KillTimer(it->second);
  window_timers_.erase(it);
  return true;
}

void MessageLoop::KillWindowTimers(Hwnd hwnd) {
  // The map orders keys by (hwnd, id), so starting at id 0 visits every timer of this window in a
  // row and stops at the next window.
  for (auto it = window_timers_.lower_bound({hwnd, 0}); it != window_timers_.end() && it->first.first == hwnd;) {
    KillTimer(it->second);
    it = window_timers_.erase(it);
  }
}

int MessageLoop::AddHook(Hook hook) {
  int id = next_hook_++;
  hooks_.emplace_back(id, std::move(hook));
  return id;
}

void MessageLoop::RemoveHook(int id) {
  std::erase_if(hooks_, [id](const auto& h) { return h.first == id; });
}

void MessageLoop::BeginExternal() {
  std::lock_guard lock(mu_);
  ++external_;
}

void MessageLoop::EndExternal() {
  {
    std::lock_guard lock(mu_);
    --external_;
  }
  cv_.notify_all();
}

bool MessageLoop::QueueEmpty() {
  std::lock_guard lock(mu_);
  return queue_.empty();
}

bool MessageLoop::RunOne() {
  Item item;
  {
    std::lock_guard lock(mu_);
    if (queue_.empty()) return false;
    // The item is taken out under the lock and run outside it, so a task may post again without
    // blocking on mu_.
    item = std::move(queue_.front());
    queue_.pop_front();
  }
  if (item.is_task) {
    if (item.task) item.task();
  } else {
    Deliver(item.msg);
  }
  return true;
}

void MessageLoop::Deliver(Message msg) {
  if (msg.from_input && input_tracker_) input_tracker_(msg);
  bool handled = false;
  // Copy: a hook may remove itself or add another while running.
  auto hooks = hooks_;
  // Every hook runs even after one sets handled; handled only keeps the dispatcher from seeing the
  // message.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) it->second(msg, handled);
  if (!handled && dispatcher_) dispatcher_(msg);
}

bool MessageLoop::FireDueTimer() {
  uint32_t now = clock_.NowMs();
  auto due = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // Wrapping-safe: with now 0xFFFFFFF0 and due 0x00000010, due - now is 32, so the timer is 32
    // ms away, not overdue.
    if (TicksUntil(now, it->second.due) > 0) continue;
    // The earliest-due timer fires, one tick per call, so callers recheck the queue between ticks.
    if (due == timers_.end() || TicksUntil(it->second.due, due->second.due) > 0) due = it;
  }
  if (due == timers_.end()) return false;
  // Missed ticks do not pile up: the next one is a whole interval away.
  due->second.due = now + std::max<uint32_t>(due->second.interval, 1);
  Task tick = due->second.on_tick;  // the tick may kill its own timer
  tick();
  return true;
}

void MessageLoop::ProcessMessages() {
  while (RunOne() || FireDueTimer()) {
  }
}

int64_t MessageLoop::NextTimerDelay() {
  if (timers_.empty()) return -1;
  uint32_t now = clock_.NowMs();
  int64_t best = INT64_MAX;
  // Overdue timers count as 0, so the caller runs at once instead of waiting.
  for (auto& [id, t] : timers_) best = std::min(best, std::max<int64_t>(0, TicksUntil(now, t.due)));
  return best;
}

void MessageLoop::WaitForPost(int64_t ms) {
  std::unique_lock lock(mu_);
  auto ready = [this] { return !queue_.empty(); };
  // With no timer the wait is capped at 100 ms, so a done condition that changes without a post is
  // still rechecked.
  if (ms < 0)
    cv_.wait_for(lock, std::chrono::milliseconds(100), ready);
  else
    cv_.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

bool MessageLoop::RunUntil(const std::function<bool()>& done) {
  ++depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  for (;;) {
    if (done()) return true;
    if (RunOne() || FireDueTimer()) continue;
    int64_t delay = NextTimerDelay();
    if (!clock_.IsVirtual()) {
      WaitForPost(delay);
      continue;
    }
    bool external;
    {
      std::lock_guard lock(mu_);
      // A non-empty queue here means something was posted after RunOne looked, so the loop waits
      // briefly instead of moving the clock.
      external = external_ > 0 || !queue_.empty();
    }
    if (external) {
      WaitForPost(10);
    } else if (delay >= 0) {
      clock_.Sleep(static_cast<uint32_t>(delay));
    } else {
      // With nothing queued, no timer and no external work, virtual time could never bring
      // anything, so the loop gives up.
      return false;
    }
  }
}

void MessageLoop::RunFor(uint32_t ms) {
  uint32_t end = clock_.NowMs() + ms;
  if (!clock_.IsVirtual()) {
    RunUntil([&] { return TicksUntil(clock_.NowMs(), end) <= 0 || quit_; });
    return;
  }
  // Virtual time: step from timer to timer up to the end.
  for (;;) {
    ProcessMessages();
    if (quit_) return;
    int64_t left = TicksUntil(clock_.NowMs(), end);
    if (left <= 0) return;
    int64_t delay = NextTimerDelay();
    bool external;
    {
      std::lock_guard lock(mu_);
      external = external_ > 0;
    }
    if (external) {
      WaitForPost(10);
      continue;
    }
    // Jumps to the next timer or to the end, whichever is sooner. With 50 ms left and a timer 20
    // ms away it sleeps 20, and ProcessMessages then fires that timer.
    clock_.Sleep(static_cast<uint32_t>(delay < 0 ? left : std::min(delay, left)));
  }
}

void MessageLoop::Run() {
  RunUntil([this] { return quit_; });
}

void MessageLoop::Quit() {
  quit_ = true;
  cv_.notify_all();
}

}  // namespace platform
