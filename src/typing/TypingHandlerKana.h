#pragma once
// TTypingKana: Japanese text typed on the kana layout with the input method
// closed. Every plain kana of a question line is a segment of its own, an
// annotated piece (`display`reading`) is one segment; every kana of a
// reading is one unit and one key, a voiced or semi-voiced kana two units
// (its plain kana, then the mark). The page shows a display row and a kana
// row; the key table (RomTbl_kana.txt) gives the character each kana's key
// delivers.
//
// Thread: user-interface thread only.

#include "typing/Typing.h"

class TTypingKana : public TTyping {
 public:
  // Reads item/<id>/RomTbl_kana.txt and item/<id>/questions.txt.
  TTypingKana(TTypingWindow& window, const std::string& item_id);

  void KeyPress(uint8_t key) override;
  void SetQuestion(const std::string& line) override;
  bool NothingToType() const override { return AllSegmentsDone(); }

 private:
  void BuildPage();
  void AddUnit(int k, const std::u16string& kana);
  void FinishUnit();
};
