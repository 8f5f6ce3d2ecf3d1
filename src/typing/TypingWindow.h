#pragma once
// What the typing engines and the input-method utility need of the main
// window: running script in the page, raising a page event through the
// page's `cmd` callback, the window's one-shot timer, and the handles of the
// window and of its browser control. The code above the typing folder that
// owns the main window gives an implementation; tests give a recording one.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/MessageLoop.h"

class TTypingWindow {
 public:
  virtual ~TTypingWindow() = default;
  // Raises when the page cannot run it.
  virtual void ExecScript(const std::string& text) = 0;
  // cmd("name") or cmd("name",args), args being script source.
  virtual void SendPageEvent(const std::string& name, const std::string& args) = 0;
  // Calls `callback` once, `interval_ms` from now; arming it again replaces
  // a callback that has not fired yet.
  virtual void SetOneShot(uint32_t interval_ms, std::function<void()> callback) = 0;
  virtual platform::Hwnd Handle() const = 0;
  virtual platform::Hwnd BrowserHandle() const = 0;
};
