#pragma once
// TLimit: the input limiter. Switched on, it has the task-switch library
// block switching to other programs and tells the system a screen saver is
// running, which disables the system key combinations; switched off, it
// undoes both.
//
// Owned by the exam session, created with the main window's handle.
// Thread: user-interface thread.

#include "platform/MessageLoop.h"

class TLimit {
 public:
  explicit TLimit(platform::Hwnd window) : Window(window) {}

  // 1 on success, 0 when the system-parameter call fails. An error inside
  // the library call is swallowed; the system-parameter call is then
  // skipped and the result is 1.
  int SetEnabled(bool on);

  bool Enabled = false;
  bool Flag = false;
  int Reserved = 0;
  const platform::Hwnd Window;
};
