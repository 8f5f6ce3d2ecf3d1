#include "platform/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_write_end = -1;  // the pipe the handler writes to

void OnSignal(int signal) {
  int saved = errno;
  unsigned char number = static_cast<unsigned char>(signal);
  if (g_write_end >= 0) (void)!::write(g_write_end, &number, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(MessageLoop& loop, std::function<void(int)> on_signal)
    : loop_(loop), on_signal_(std::move(on_signal)) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;  // the signals keep their default
  g_write_end = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  if (pipe_[1] < 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  g_write_end = -1;
  ::close(pipe_[1]);  // the watcher reads the end of the pipe and stops
  if (watcher_.joinable()) watcher_.join();
  ::close(pipe_[0]);
}

void StopSignals::Watch() {
  unsigned char number;
  for (;;) {
    ssize_t n = ::read(pipe_[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    int signal = number;
    loop_.Post([on_signal = on_signal_, signal] { on_signal(signal); });  // may run after this goes
  }
}

}  // namespace platform
