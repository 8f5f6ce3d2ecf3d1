// TExam, continued: the exam stopwatch, counted on the main window's tick
// and raised to the page as "timer" events.

#include <string>

#include "exam/Environment.h"
#include "exam/Exam.h"
#include "exam/ExamWindow.h"
#include "log/Logger.h"
#include "platform/Forms.h"
#include "platform/Machine.h"

using namespace platform;

namespace {

uint32_t NowMs() { return Machine::Current().clock().NowMs(); }

}  // namespace

void TExam::TimerStart() {
  if (main_window_) main_window_->EnableTimerTick();
  TimerRunning = true;
  StartTick = NowMs() - static_cast<uint32_t>(ElapsedSeconds) * 1000u;
  SendPageEvent("timer", std::to_string(ElapsedSeconds));
}

void TExam::TimerStop() {
  StartTick = NowMs() - static_cast<uint32_t>(ElapsedSeconds) * 1000u;
  if (main_window_) main_window_->DisableTimerTick();
  TimerRunning = false;
}

std::string TExam::TimerGet() const {
  return std::string("{\"enabled\":") + (TimerRunning ? "true" : "false") + ",\"value\":\"" +
         std::to_string(ElapsedSeconds) + "\"}";
}

void TExam::TimerSet(int seconds) {
  ElapsedSeconds = seconds;
  // A running timer goes on from the new value; otherwise its next tick
  // would count from the old start again.
  if (TimerRunning) StartTick = NowMs() - static_cast<uint32_t>(seconds) * 1000u;
}

void TExam::TimerHandler() {
  // The tick counter wraps; the difference stays right across the wrap.
  int elapsed = static_cast<int32_t>(NowMs() - StartTick) / 1000;
  if (elapsed != ElapsedSeconds) {
    ElapsedSeconds = elapsed;
    SendPageEvent("timer", std::to_string(elapsed));
    LogWrite("CBT.TimerHandler(I): elapsed time. " + std::to_string(elapsed) + "秒");
  }
  Desktop& desktop = Machine::Current().desktop();
  // Windows 7 and 8 may hide the window behind the client's back.
  if (main_window_ && (Environment->IsWin7() || Environment->IsWin8()) && !main_form_->visible())
    desktop.ShowWindow(main_window_handle_, SW_SHOWNORMAL);
  if (ExamMode == TExam::kTypingMode && main_window_) {
    bool caps = (desktop.GetKeyState(VK_CAPITAL) & KEY_TOGGLED) != 0;
    if (caps != CapsLock) {
      CapsLock = caps;
      main_window_->ExecScript(caps ? "capsLockStatus(true)" : "capsLockStatus(false)");
    }
  }
}
