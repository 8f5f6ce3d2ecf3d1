#pragma once
// A bound on calls that block on another process: while armed, a thread of
// its own waits for the bound to pass and then runs the expiry action (which
// ends the other process, so that the blocked call returns with an error).
// Scopes nest; the outermost one sets the bound.
//
// Ownership: owns its thread; destruction stops it without running the
// action.
//
// Thread: Arm, Disarm and Scope on one thread (the caller's); the action
// runs on the watchdog's own thread, at most once per arming.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class CallWatchdog {
 public:
  explicit CallWatchdog(std::function<void()> on_expiry);
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // Arms for `ms` real milliseconds unless already armed.
  void Arm(uint32_t ms);
  void Disarm();
  // Whether the action has run.
  bool expired() const;

  // Armed for its lifetime.
  class Scope {
   public:
    Scope(CallWatchdog& dog, uint32_t ms) : dog_(dog) { dog_.Arm(ms); }
    ~Scope() { dog_.Disarm(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallWatchdog& dog_;
  };

 private:
  void Watch();

  std::function<void()> on_expiry_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int depth_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool expired_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace platform
