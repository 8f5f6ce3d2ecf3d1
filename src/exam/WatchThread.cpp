/*
 * Runs a timer thread that, while Watching holds, hands each look to the user-interface thread and
 * waits for it to finish. counter_ carries consecutive findings across looks and is cleared
 * whenever watching stops.
 */
#include "exam/WatchThread.h"

#include "exam/ProcessUtils.h"

#include <chrono>
#include <future>
#include <memory>
#include "platform/Desktop.h"
#include "platform/Machine.h"

namespace {
constexpr uint32_t kLookIntervalMs = 500;
constexpr uint32_t kIdleIntervalMs = 100;
// The process is ended when it was found window-less more often than this.
constexpr int kFindingsBeforeEnd = 10;
}  // namespace

TWatchThread::TWatchThread(platform::Hwnd window, Source source) : Window(window), source_(std::move(source)) {}

TWatchThread::~TWatchThread() { Stop(); }

void TWatchThread::Start() {
  // A second Start is ignored; after Stop has joined, the thread can be started again.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void TWatchThread::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool TWatchThread::Watching() const {
  // A missing exam_mode means no watching; a missing practical_busy counts as not busy.
  return source_.exam_mode && source_.exam_mode() == 3 && !(source_.practical_busy && source_.practical_busy());
}

bool TWatchThread::Look() {
  auto& desktop = platform::Machine::Current().desktop();
  bool has_window = desktop.FindWindow("OpusApp") != 0;
  int64_t pid = TProcessUtils::FindProcess("winword.exe");
  if (!has_window && pid > 0)
    ++counter_;
  else
    counter_ = 0;
  // More than 10 means the 11th finding in a row; the counter is cleared so the next process gets
  // its own count.
  if (counter_ > kFindingsBeforeEnd) {
    counter_ = 0;
    TProcessUtils::KillProcess(pid);
    return true;
  }
  return false;
}

void TWatchThread::LookOnUiThread() {
  // The promise is shared with the posted task so it stays alive when the wait ends early on a
  // stop.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  platform::Machine::Current().loop().Post([this, done] {
    if (!stop_) Look();
    done->set_value();
  });
  // The user-interface thread may be busy for a while; a stop ends the wait.
  while (!stop_ && finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
  }
}

void TWatchThread::Run() {
  auto& clock = platform::Machine::Current().clock();
  while (!stop_) {
    if (Watching()) {
      LookOnUiThread();
      clock.WaitOnWorker(kLookIntervalMs, stop_);
    } else {
      counter_ = 0;
      clock.WaitOnWorker(kIdleIntervalMs, stop_);
    }
  }
}
