#pragma once
// TTypingRomaji: Japanese text typed in romaji with the input method closed.
// A question line is cut into segments (an annotated piece `display`reading`,
// or one unit of plain kana) and every reading into units: a kana, a kana
// with the small kana after it (きゃ), or っ/ッ with the one or two kana after
// it (っか, っきゃ). The page shows three rows: a kanji cell per segment, a
// kana cell per unit and under it the unit's key guide, one span per letter.
//
// The candidate may type any variant the key table (RomTbl.txt) allows for
// a unit (si for shi), a combined syllable as its parts (si + lya for しゃ)
// or two units as one syllable; the engine then rewrites the guide and
// splits or merges the cells, so that the page always shows the variant
// being typed. Cells keep the number they were made with: FCellMap turns a
// unit index into its cell number, and a split-off unit gets the next free
// number (FCellCount).
//
// UnitKana, UnitKeys, FCellMap and FSegmentUnits change together, only
// through a split or a merge, and a merge never joins units of two
// segments. A question holds at most kCapacity units and segments: a longer
// one is cut after the last segment that fits, and a split that would pass
// the limit is refused; both are logged. A っ that ends a reading is typed
// as the small kana itself (ltu, xtu). Keys after the last question, or on
// a question with nothing to type, are ignored.
//
// Thread: user-interface thread only.

#include <string_view>

#include "typing/Typing.h"

class TTypingRomaji : public TTyping {
 public:
  // Reads item/<id>/RomTbl.txt and item/<id>/questions.txt.
  TTypingRomaji(TTypingWindow& window, const std::string& item_id);

  void KeyPress(uint8_t key) override;
  void SetQuestion(const std::string& line) override;
  bool NothingToType() const override { return AllSegmentsDone(); }

  // The first unit of a kana text: how many characters it takes and the
  // keys shown for it.
  struct TUnitCut {
    size_t Length;
    std::string Keys;
  };

  // The table's rules, public for tests.
  // The entry of a kana text. A text of two or more characters beginning
  // with っ/ッ takes the entry of the rest with the first letter of each
  // input doubled (kya → kkya). Without an entry the inputs are empty.
  TRomTblEntry RomajiLookup(const std::u16string& text) const;
  // 1 to 3: the first input of `entry` that begins with `typed`; 0 when none
  // does. An empty input never counts.
  static int VariantIndex(const TRomTblEntry& entry, const std::string& typed);
  // The keys of a kana text built from the first inputs of its pieces (for
  // units made by a split or a merge).
  std::string KeyString(const std::u16string& text) const;
  // The first unit of `text` (not empty).
  TUnitCut CutUnit(std::u16string_view text) const;

 private:
  void BuildPage();
  // A unit whose keys are "nn" shows "n" when the next unit's keys do not
  // begin with a vowel, n or y.
  void ApplyNnRule();
  void Backspace();
  // A key that is not the next letter of the guide: another variant, a
  // merge with the next unit or a split of this one, or nothing.
  void Restructure(uint8_t key);
  void SwitchVariant(const std::string& variant);
  void TryMerge();
  void TrySplit();
  void Merge(const std::u16string& kana, const std::string& variant);
  void Split(const std::string& head_variant);
  // Turns the letters of FTyped red in the unit at the cursor; FKeyIndex
  // ends after them.
  void TurnTypedRed();
  void FinishUnit();

  int Cell(int unit) const { return FCellMap[static_cast<size_t>(unit)]; }
  // The letter spans of `keys` in cell `cell`.
  static std::string LetterSpans(int cell, const std::string& keys);
  // A whole romaji cell: its span around the letter spans.
  static std::string RomajiCell(int cell, const std::string& keys);
};
