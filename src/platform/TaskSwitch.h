#pragma once
// The task-switch library, loaded from the program folder at start. The
// client can not start without it. While the library has switching
// disabled, the desktop refuses to switch to another application's window.
//
// Thread: user-interface thread.

#include <stdexcept>
#include <string>

namespace platform {

class TaskSwitchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TaskSwitch {
 public:
  TaskSwitch() = default;
  ~TaskSwitch();
  TaskSwitch(const TaskSwitch&) = delete;
  TaskSwitch& operator=(const TaskSwitch&) = delete;

  // Loads "libexamina.so" from `folder`; raises TaskSwitchError naming the
  // file and the reason when it is missing or lacks an entry point.
  void Load(const std::string& folder);
  bool Loaded() const { return handle_ != nullptr; }

  // The library's entry points; raise TaskSwitchError when not loaded.
  int DisableTaskSwitch();
  int EnableTaskSwitch(int reserved);
  // True while the library blocks switching; false when not loaded.
  bool SwitchingBlocked() const;

  static constexpr char kFileName[] = "libexamina.so";

 private:
  void* handle_ = nullptr;
  int (*disable_)() = nullptr;
  int (*enable_)(int) = nullptr;
  int (*query_)() = nullptr;
};

}  // namespace platform
