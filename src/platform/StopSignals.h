#pragma once
// The requests to stop that reach the process from outside (SIGTERM,
// SIGINT, SIGHUP): each is turned into a task on the message loop, so the
// program ends in order (its exit work runs, its children are stopped)
// instead of dying where it stands.
//
// The signal handler only writes the signal's number into a pipe; a
// watcher thread reads it and posts `on_signal` to the loop. One instance
// at a time; while it lives, the three signals no longer end the process
// by themselves. The handlers are put back when it goes.
//
// Thread: made and dropped on the user-interface thread; `on_signal` runs
// there.

#include <csignal>
#include <functional>
#include <thread>

#include "platform/MessageLoop.h"

namespace platform {

class StopSignals {
 public:
  StopSignals(MessageLoop& loop, std::function<void(int signal)> on_signal);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void Watch();

  MessageLoop& loop_;
  std::function<void(int)> on_signal_;
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[3];
  std::thread watcher_;
};

}  // namespace platform
