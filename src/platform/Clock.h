#pragma once
// Time for the whole client: the multimedia clock in milliseconds, the local
// date and time, and sleeping. Everything that waits or reads the time goes
// through a Clock, so tests can swap in the virtual clock and run a start-up
// with its many pauses in a few milliseconds.
//
// Thread: NowMs and Local may be called from any thread; the virtual clock's
// Advance/Sleep only from the user-interface thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// "yyyymmdd" and "yyyy-mm-dd hh:nn:ss".
std::string FormatDate(const LocalTime& t);
std::string FormatDateTime(const LocalTime& t);

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps like the system's 32-bit tick.
  virtual uint32_t NowMs() = 0;
  // The high-resolution performance counter (nanoseconds here); only its
  // changes mean anything. It seeds random draws.
  virtual uint64_t PerformanceCounter() = 0;
  virtual LocalTime Local() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // True when time only moves when someone advances it.
  virtual bool IsVirtual() const { return false; }
  // For threads other than the user-interface thread: waits until `ms`
  // milliseconds of this clock have passed, or `cancel` is set (then
  // returns false). Does not move the virtual clock.
  virtual bool WaitOnWorker(uint32_t ms, const std::atomic<bool>& cancel) = 0;
};

class RealClock : public Clock {
 public:
  uint32_t NowMs() override;
  uint64_t PerformanceCounter() override;
  LocalTime Local() override;
  void Sleep(uint32_t ms) override;
  bool WaitOnWorker(uint32_t ms, const std::atomic<bool>& cancel) override;
};

// Time stands still until Sleep or Advance moves it. Local time starts at a
// fixed moment (2026-01-15 09:00:00) unless set, and moves with the tick.
class VirtualClock : public Clock {
 public:
  VirtualClock();
  uint32_t NowMs() override { return now_.load(); }
  uint64_t PerformanceCounter() override { return uint64_t{now_.load()} * 1000000u; }
  LocalTime Local() override;
  void Sleep(uint32_t ms) override { Advance(ms); }
  bool IsVirtual() const override { return true; }
  // Waits (in real time) for others to advance the clock past `ms` from now.
  bool WaitOnWorker(uint32_t ms, const std::atomic<bool>& cancel) override;

  void Advance(uint32_t ms);
  void SetLocal(const LocalTime& t);

 private:
  std::atomic<uint32_t> now_{1000};
  std::mutex mu_;
  std::condition_variable advanced_;
  int64_t epoch_ms_ = 0;  // local time in ms since 1970 at tick base_tick_
  uint32_t base_tick_ = 1000;
};

}  // namespace platform
