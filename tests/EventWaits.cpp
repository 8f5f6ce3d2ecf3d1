/*
 * Waits on kernel notifications instead of looping with sleeps: a process descriptor that becomes
 * readable when the process ends, and an inotify watch on the folder of the file. Each wait is
 * bounded by the given milliseconds on the steady clock.
 */
#include "EventWaits.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace testing_support {

namespace {

int LeftMs(std::chrono::steady_clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
  // Never negative, so a passed deadline gives poll a timeout of zero rather than -1, which would
  // wait without end.
  return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

bool WaitProcessEnded(pid_t pid, int ms) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // no such process any more
  struct pollfd p{fd, POLLIN, 0};
  bool ended = poll(&p, 1, ms) == 1;
  close(fd);
  return ended;
}

bool WaitFileExists(const std::string& path, int ms) {
  namespace fs = std::filesystem;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return fs::exists(path);
  // Watched before looking, so that a file made in between is not missed.
  inotify_add_watch(fd, fs::path(path).parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
  while (!fs::exists(path) && LeftMs(end) > 0) {
    struct pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, LeftMs(end)) == 1) {
      char events[4096];
      // Drains all queued events so that the next poll blocks until a new one comes; which event
      // it was does not matter, because the loop checks the file again.
      while (read(fd, events, sizeof events) > 0) {
      }
    }
  }
  close(fd);
  return fs::exists(path);
}

}  // namespace testing_support
