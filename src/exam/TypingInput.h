#pragma once
// The running typing engine as the exam session's input filter sees it: it
// takes one key code at a time (a character of code page 932, 8 for
// Backspace, 255 for Shift+0). The engines themselves live above the session.
//
// Thread: user-interface thread only.

#include <cstdint>

class TTypingInput {
 public:
  virtual ~TTypingInput() = default;
  virtual void KeyPress(uint8_t key) = 0;
};
