/*
 * Run takes page scripts one at a time, in the order the engine sent them, and matches each one
 * whole against a fixed set of regular expressions. The first pattern that matches changes the
 * three public rows or the count. Adds and inserts go through AddKana and AddGuide, which refuse
 * an id already held and a position past the end. Replace, remove, colour and colspan calls find
 * their cell by id through Find, so a call on an absent cell records a failure and changes
 * nothing. Letters turns a guide cell's markup into Letter entries, and NextGuideLetter reads them
 * back to choose the next key.
 */
#pragma once
// Test support: a page as the romaji engine's calls build it. It keeps the
// three rows (kanji cells with their column spans, kana cells, guide cells
// with one letter each span) in page order, with their colours and the last
// count, and fails the test on any call that names an element the page
// does not hold, adds one it already holds, or that it does not know.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

class RomajiPage {
 public:
  // One letter span of a guide cell; red marks a letter already typed.
  struct Letter {
    std::string text;
    bool red = false;
  };
  struct KanaCell {
    int id;
    std::string text;
    bool red = false;
  };
  struct GuideCell {
    int id;
    std::vector<Letter> letters;
  };
  // span is the cell's column span, which incKanjiColspan and decKanjiColspan move by one.
  struct KanjiCell {
    int id;
    std::string text;
    int span;
    bool red = false;
  };

  // Each pattern must match the whole script, and `is` leaves that pattern's captures in m for the
  // branch. For example, addKana("kana_1","<span id=\"kana3\">ご</span>",1) appends cell 3 with
  // text ご after all other kana cells, whatever its container number.
  void Run(const std::string& script) {
    static const std::regex kCount(R"re(cmd\(typecount,(-?\d+)\))re");
    static const std::regex kAddKana(R"re(addKana\("kana_(\d+)","<span id=\\"kana(\d+)\\">(.*)</span>",1\))re");
    static const std::regex kAddKanji(R"re(addKanji\("kanji(\d+)","(.*)",(\d+)\))re");
    static const std::regex kAddRomaji(R"re(addRomaji\("romaji_(\d+)","<span id=\\"romaji(\d+)\\">(.*)</span>"\))re");
    // \w also matches the underscore, so one pattern covers kana0, kanji1 and romaji0_1.
    static const std::regex kTurn(R"re(turn(Red|Black)\("(\w+)"\))re");
    // The optional space accepts both forms the engine sends, replaceKana("kana0","し") and
    // replaceKana("kana0", "しゃ").
    static const std::regex kReplaceKana(R"re(replaceKana\("kana(\d+)", ?"(.*)"\))re");
    static const std::regex kReplaceRomaji(R"re(replaceRomaji\("romaji(\d+)","(.*)"\))re");
    // A kana cell is removed as "kanaN" and a guide cell as "romaji_N", so the two patterns cannot
    // both match.
    static const std::regex kRemoveKana(R"re(removeCell\("kana(\d+)"\))re");
    static const std::regex kRemoveRomaji(R"re(removeCell\("romaji_(\d+)"\))re");
    static const std::regex kInsertKana(R"re(insertKana\((\d+),"(.*)","kana(\d+)"\))re");
    static const std::regex kInsertRomaji(
        R"re(insertRomaji\((\d+),"<span id=\\"romaji(\d+)\\">(.*)</span>","romaji_(\d+)"\))re");
    static const std::regex kColspan(R"re((inc|dec)KanjiColspan\((\d+)\))re");
    std::smatch m;
    auto is = [&](const std::regex& pattern) { return std::regex_match(script, m, pattern); };
    // Both clear forms empty all three rows but keep the last count.
    if (script == "cmd(clearAll)" || script == "clearAll()") {
      kana.clear();
      guides.clear();
      kanji.clear();
    } else if (is(kCount)) {
      count = std::stoi(m[1]);
    } else if (is(kAddKana)) {
      AddKana(kana.size(), Int(m[2]), m[3]);
    } else if (is(kAddKanji)) {
      // Kanji cells must arrive numbered 0, 1, 2 and so on, because FindKanji later looks them up
      // by that id; an out-of-order cell is still kept.
      if (Int(m[1]) != static_cast<int>(kanji.size())) ADD_FAILURE() << "kanji out of order: " << script;
      kanji.push_back({Int(m[1]), m[2], Int(m[3])});
    } else if (is(kAddRomaji)) {
      AddGuide(guides.size(), Int(m[2]), m[3]);
    } else if (is(kTurn)) {
      // Colour has already recorded a failure when it returns null.
      if (bool* red = Colour(m[2])) *red = m[1] == "Red";
    } else if (is(kReplaceKana)) {
      if (KanaCell* cell = FindKana(Int(m[1]))) cell->text = m[2];
    } else if (is(kReplaceRomaji)) {
      // The letters are parsed again, so every letter of a replaced guide starts black.
      if (GuideCell* cell = FindGuide(Int(m[1]))) cell->letters = Letters(cell->id, m[2]);
    } else if (is(kRemoveKana)) {
      // The pointer's distance from data() is the cell's index.
      if (KanaCell* cell = FindKana(Int(m[1]))) kana.erase(kana.begin() + (cell - kana.data()));
    } else if (is(kRemoveRomaji)) {
      if (GuideCell* cell = FindGuide(Int(m[1]))) guides.erase(guides.begin() + (cell - guides.data()));
    } else if (is(kInsertKana)) {
      AddKana(static_cast<size_t>(Int(m[1])), Int(m[3]), m[2]);
    } else if (is(kInsertRomaji)) {
      // The span id and the container id must agree; the container's id is the one kept.
      if (m[2] != m[4]) ADD_FAILURE() << "two ids: " << script;
      AddGuide(static_cast<size_t>(Int(m[1])), Int(m[4]), m[3]);
    } else if (is(kColspan)) {
      // There is no lower bound, so dec on a span of 0 gives -1.
      if (KanjiCell* cell = FindKanji(Int(m[2]))) cell->span += m[1] == "inc" ? 1 : -1;
    } else {
      ADD_FAILURE() << "unknown page call: " << script;
    }
  }

  // The first guide letter not yet red: what the candidate types next; 0
  // when every letter is red.
  char NextGuideLetter() const {
    // The search runs in page order. A letter that is not exactly one character also gives 0, the
    // same as a guide that is all red.
    for (const GuideCell& cell : guides)
      for (const Letter& letter : cell.letters)
        if (!letter.red) return letter.text.size() == 1 ? letter.text[0] : 0;
    return 0;
  }

  std::vector<KanjiCell> kanji;
  std::vector<KanaCell> kana;
  std::vector<GuideCell> guides;
  // -1 until the first typecount call arrives.
  int count = -1;

 private:
  static int Int(const std::ssub_match& text) { return std::stoi(text.str()); }

  void AddKana(size_t at, int id, const std::string& text) {
    // An at equal to the size appends. With two cells, at 2 appends and at 3 fails.
    if (FindKana(id, false) || at > kana.size()) {
      ADD_FAILURE() << "kana cell " << id << " added twice or at " << at;
      return;
    }
    kana.insert(kana.begin() + static_cast<long>(at), {id, text});
  }
  void AddGuide(size_t at, int id, const std::string& spans) {
    if (FindGuide(id, false) || at > guides.size()) {
      ADD_FAILURE() << "guide cell " << id << " added twice or at " << at;
      return;
    }
    guides.insert(guides.begin() + static_cast<long>(at), {id, Letters(id, spans)});
  }
  // The letter spans of cell `id`, numbered from 0.
  static std::vector<Letter> Letters(int id, const std::string& spans) {
    std::vector<Letter> letters;
    // The \\" matches the backslash-quote that the script string carries.
    static const std::regex span(R"re(<span id=\\"romaji(\d+)_(\d+)\\">([^<]*)</span>)re");
    std::string rest = spans;
    std::smatch m;
    while (std::regex_search(rest, m, span)) {
      // Each span must start where the last one ended, name this cell and be numbered one past the
      // previous letter. A mismatch is reported, but the letter is still kept.
      if (m.position(0) != 0 || Int(m[1]) != id || Int(m[2]) != static_cast<int>(letters.size()))
        ADD_FAILURE() << "letter spans of cell " << id << ": " << spans;
      letters.push_back({m[3]});
      rest = m.suffix();
    }
    // Text left over after the last span, such as a bare letter, is a failure.
    if (!rest.empty()) ADD_FAILURE() << "letter spans of cell " << id << ": " << spans;
    return letters;
  }
  template <class Cell>
  static Cell* Find(std::vector<Cell>& cells, int id, bool must, const char* what) {
    // When must is false a missing id is no failure, which lets the add helpers test for
    // duplicates.
    auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell& cell) { return cell.id == id; });
    if (it != cells.end()) return &*it;
    if (must) ADD_FAILURE() << "no " << what << " cell " << id;
    return nullptr;
  }
  KanaCell* FindKana(int id, bool must = true) { return Find(kana, id, must, "kana"); }
  GuideCell* FindGuide(int id, bool must = true) { return Find(guides, id, must, "guide"); }
  KanjiCell* FindKanji(int id) { return Find(kanji, id, true, "kanji"); }
  // The colour flag of an element id: kanaN, kanjiN or romajiN_Q.
  bool* Colour(const std::string& id) {
    static const std::regex kKana(R"re(kana(\d+))re"), kKanji(R"re(kanji(\d+))re"), kLetter(R"re(romaji(\d+)_(\d+))re");
    std::smatch m;
    if (std::regex_match(id, m, kKana)) return FindKana(Int(m[1])) ? &FindKana(Int(m[1]))->red : nullptr;
    if (std::regex_match(id, m, kKanji)) return FindKanji(Int(m[1])) ? &FindKanji(Int(m[1]))->red : nullptr;
    // A letter id needs both its cell and an index q within that cell's letters.
    if (std::regex_match(id, m, kLetter)) {
      GuideCell* cell = FindGuide(Int(m[1]));
      size_t q = static_cast<size_t>(Int(m[2]));
      if (cell && q < cell->letters.size()) return &cell->letters[q].red;
    }
    // Reached for any other id form, and for a letter past the end of its cell. A missing guide
    // cell also records Find's own failure here.
    ADD_FAILURE() << "no element " << id;
    return nullptr;
  }
};

}  // namespace testing_support
