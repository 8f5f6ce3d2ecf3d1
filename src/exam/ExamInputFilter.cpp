// TExam, continued: the input filter for messages addressed to the page's
// windows (no context menu, no reload, the administrator's mode keys, typed
// keys to the typing engine in a typing test).

#include <string>

#include "exam/Exam.h"
#include "exam/ExamWindow.h"
#include "log/Logger.h"
#include "platform/Machine.h"

using namespace platform;

namespace {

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

bool KeyDown(int vk) { return (Machine::Current().desktop().GetKeyState(vk) & KEY_DOWN) != 0; }

}  // namespace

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
      if (ExamMode == TExam::kTypingMode) {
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
  if (ExamMode == TExam::kTypingMode) {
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
