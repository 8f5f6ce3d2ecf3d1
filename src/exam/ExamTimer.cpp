// TExam, continued: the exam timer and the input filter, both driven by
// events of the main window.

#include <string>

#include "exam/Environment.h"
#include "exam/Exam.h"
#include "exam/ExamWindow.h"
#include "log/Logger.h"
#include "platform/Forms.h"
#include "platform/Machine.h"

using namespace platform;

namespace {

constexpr int kTypingMode = 1;
// What the typing engine receives for Backspace and for Shift+0.
constexpr uint8_t kTypingBackspace = 8;
constexpr uint8_t kTypingShiftZero = 255;

// The code page 932 byte of a typed character, as the engines compare keys
// with their tables: ASCII as it is, half-width katakana U+FF61..U+FF9F as
// 0xA1..0xDF. Nothing else has a single-byte form; -1 then.
int SingleByteOf(uintptr_t utf16) {
  if (utf16 < 0x80) return static_cast<int>(utf16);
  if (utf16 >= 0xFF61 && utf16 <= 0xFF9F) return static_cast<int>(utf16 - 0xFF61 + 0xA1);
  return -1;
}

uint32_t NowMs() { return Machine::Current().clock().NowMs(); }

bool KeyDown(int vk) { return (Machine::Current().desktop().GetKeyState(vk) & KEY_DOWN) != 0; }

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
  if (ExamMode == kTypingMode && main_window_) {
    bool caps = (desktop.GetKeyState(VK_CAPITAL) & KEY_TOGGLED) != 0;
    if (caps != CapsLock) {
      CapsLock = caps;
      main_window_->ExecScript(caps ? "capsLockStatus(true)" : "capsLockStatus(false)");
    }
  }
}

void TExam::MessageHandler(Message& msg, bool& handled) {
  switch (msg.message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (!Debug) handled = true;  // no context menu in the page
      return;
    case WM_KEYDOWN:
      KeyDownFilter(msg, handled);
      return;
    case WM_CHAR:
      if (ExamMode == kTypingMode) {
        if (int code = SingleByteOf(msg.wparam); code >= 0) SendToTyping(static_cast<uint8_t>(code));
        handled = true;
      }
      return;
    default:
      return;
  }
}

void TExam::KeyDownFilter(const Message& msg, bool& handled) {
  // No reload of the page.
  if (KeyDown(VK_F5)) {
    handled = true;
    return;
  }
  int vk = static_cast<int>(msg.wparam);
  if (ExamMode == kTypingMode) {
    if (vk == VK_TAB || vk == VK_LWIN || vk == VK_RWIN || vk == VK_PROCESSKEY) {
      handled = true;
      return;
    }
    if (vk == VK_BACK || (vk == '0' && KeyDown(VK_SHIFT))) {
      SendToTyping(vk == VK_BACK ? kTypingBackspace : kTypingShiftZero);
      handled = true;
      return;
    }
  }
  if (KeyDown(VK_SHIFT) && KeyDown(VK_CONTROL)) {
    for (int n = 1; n <= 12; ++n) {
      if (!KeyDown(VK_F1 + n - 1)) continue;
      handled = true;
      SendPageEvent("mode", std::to_string(n));
      LogWrite("TExam:管理者モードコマンドを受け取りました");
      return;
    }
  }
  // Backspace edits the page's fields.
  if (KeyDown(VK_BACK)) return;
  // Tab, Delete and the like are the browser's own keys.
  if (main_window_ && main_window_->TranslatePageAccelerator(msg) == S_OK) handled = true;
}

void TExam::SendToTyping(uint8_t code) {
  if (Typing) Typing->KeyPress(code);
}
