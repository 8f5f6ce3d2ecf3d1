#include "platform/office/CallWatchdog.h"

namespace platform {

CallWatchdog::CallWatchdog(std::function<void()> on_expiry)
    : on_expiry_(std::move(on_expiry)), thread_([this] { Watch(); }) {}

CallWatchdog::~CallWatchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CallWatchdog::Arm(uint32_t ms) {
  {
    std::lock_guard lock(mutex_);
    if (depth_++ > 0) return;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }
  wake_.notify_all();
}

void CallWatchdog::Disarm() {
  std::lock_guard lock(mutex_);
  if (depth_ > 0) --depth_;
}

bool CallWatchdog::expired() const {
  std::lock_guard lock(mutex_);
  return expired_;
}

void CallWatchdog::Watch() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (depth_ == 0 || expired_) {
      wake_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < deadline_) {
      wake_.wait_until(lock, deadline_);
      continue;
    }
    // Still armed past the bound: the call has hung. The action runs under
    // the lock, so that it never outlasts the scope of the call it ends.
    expired_ = true;
    on_expiry_();
  }
}

}  // namespace platform
