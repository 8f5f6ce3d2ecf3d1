#pragma once
// TTypingEn: English text, one cell per character, every character typed
// exactly (case and punctuation included). No key table. After the last
// question the next key starts the set again.
//
// Thread: user-interface thread only.

#include "typing/Typing.h"

class TTypingEn : public TTyping {
 public:
  // Reads item/<id>/questions_en.txt.
  TTypingEn(TTypingWindow& window, const std::string& item_id);

  void KeyPress(uint8_t key) override;
  void SetQuestion(const std::string& line) override;
};
