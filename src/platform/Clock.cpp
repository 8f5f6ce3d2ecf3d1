/*
 * Supplies the real clock and a virtual one, plus date formatting. The real clock reads the steady
 * clock for ticks and the system clock for local time. The virtual clock keeps an atomic tick that
 * only Advance moves. Its local time is a fixed moment (epoch_ms_, taken at tick base_tick_) plus
 * the ticks since then, so SetLocal re-bases both under mu_. Worker waits on either clock poll in
 * 20 ms slices so a cancel is seen quickly, and they compare ticks in a way that survives the
 * 32-bit wrap.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <thread>

namespace platform {

namespace {

// localtime_r fills tm in the local time zone; tm_year counts from 1900 and tm_mon from 0, hence
// the offsets.
LocalTime FromTimeT(time_t t, int ms) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

}  // namespace

std::string FormatDate(const LocalTime& t) {
  char buf[16];
  // The modulo keeps each field to its printed width, so a year of 12345 prints as "2345" and the
  // text always fits the buffer.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year % 10000, t.month % 100, t.day % 100);
  return buf;
}

std::string FormatDateTime(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

uint32_t RealClock::NowMs() {
  using namespace std::chrono;
  // Truncating to 32 bits makes the tick wrap about every 49.7 days; callers take differences by
  // unsigned subtraction.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t RealClock::PerformanceCounter() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

LocalTime RealClock::Local() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // Only the part within the current second is kept, e.g. 5123 ms since the epoch gives 123.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return FromTimeT(system_clock::to_time_t(now), static_cast<int>(ms));
}

void RealClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool RealClock::WaitOnWorker(uint32_t ms, const std::atomic<bool>& cancel) {
  // Short slices, so that a cancel is seen quickly.
  uint32_t start = NowMs();
  while (!cancel) {
    // Unsigned subtraction stays right across a wrap: a start of 4294967290 and a now of 10 give
    // 16 ms passed.
    uint32_t passed = NowMs() - start;
    if (passed >= ms) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms - passed, 20)));
  }
  return false;
}

void VirtualClock::Advance(uint32_t ms) {
  now_ += ms;
  advanced_.notify_all();
}

bool VirtualClock::WaitOnWorker(uint32_t ms, const std::atomic<bool>& cancel) {
  uint32_t target = now_.load() + ms;
  std::unique_lock lock(mu_);
  while (!cancel) {
    // The signed difference counts the target as reached only when the tick is at or past it, even
    // across a wrap: a target of 5 with the tick at 4294967295 gives -6, not yet.
    if (static_cast<int32_t>(now_.load() - target) >= 0) return true;
    // The 20 ms time-out makes the loop look at the tick and at cancel again even without a
    // notification.
    advanced_.wait_for(lock, std::chrono::milliseconds(20));
  }
  return false;
}

VirtualClock::VirtualClock() { SetLocal(LocalTime{2026, 1, 15, 9, 0, 0, 0}); }

void VirtualClock::SetLocal(const LocalTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  std::lock_guard lock(mu_);
  // tm_isdst of -1 lets mktime decide daylight saving itself; epoch_ms_ pairs with the current
  // tick so that Local counts from this moment.
  epoch_ms_ = static_cast<int64_t>(mktime(&tm)) * 1000 + t.millisecond;
  base_tick_ = now_.load();
}

LocalTime VirtualClock::Local() {
  std::lock_guard lock(mu_);
  // Ticks since the base are taken unsigned, so a wrap in between still adds the right amount.
  int64_t ms = epoch_ms_ + static_cast<uint32_t>(now_.load() - base_tick_);
  return FromTimeT(static_cast<time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

}  // namespace platform
