#pragma once
// TWatchThread: the background thread that ends a Word process running
// without its main window during a one-application practical test. It looks
// every 500 ms of the clock and ends the process on the 11th finding in a
// row. The thread only keeps the time: each look runs on the user-interface
// thread (posted into the message loop), because the desktop and the
// process list's listeners belong to that thread.
//
// Owned by the exam session, which stops and joins it at destruction.

#include <atomic>
#include <functional>
#include <thread>

#include "platform/MessageLoop.h"

class TWatchThread {
 public:
  // What the thread reads from the session: the exam mode and whether the
  // practical driver reports itself busy. Both must be safe to call from
  // the watch thread.
  struct Source {
    std::function<int()> exam_mode;
    std::function<bool()> practical_busy;
  };

  TWatchThread(platform::Hwnd window, Source source);
  ~TWatchThread();
  TWatchThread(const TWatchThread&) = delete;
  TWatchThread& operator=(const TWatchThread&) = delete;

  void Start();
  void Stop();

  // One look, on the user-interface thread; true when it ended a process.
  // The thread has it run every 500 ms while a Word test runs.
  bool Look();
  // Whether a one-application practical test runs with an idle driver.
  bool Watching() const;

  const platform::Hwnd Window;

 private:
  void Run();
  // Posts a look to the user-interface thread and waits for it (or a stop).
  void LookOnUiThread();

  Source source_;
  int counter_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
