#pragma once
// TTyping: the frame shared by the typing engines. It reads a section's
// question file and key table from the resource table (code page 932
// text), orders the questions, shows the first one a second after it is
// made, keeps the counters and the cell arrays of the current question and
// moves on to the next question when an engine finishes one. The engines
// (TTypingKana, TTypingEn, ...) build each question on the page and match
// the keys; every page call is a script run through the main window.
//
// One engine at a time is the exam session's current engine; it owns its
// question, its lines and its key table. Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exam/TypingInput.h"
#include "typing/TypingWindow.h"

// One line of a key table: a kana text and up to three key sequences that
// type it, the first being the one shown. Kana is UTF-16; the inputs are the
// table's own bytes (code page 932), compared with the keys byte for byte.
struct TRomTblEntry {
  std::u16string Kana;
  std::string Input1, Input2, Input3;
};

// The current question: per segment its reading and display text, per unit
// its kana and its expected keys (code page 932 bytes).
struct TTypingQuestion {
  std::vector<std::u16string> SegmentReadings;
  std::vector<std::u16string> UnitKana;
  std::vector<std::u16string> SegmentTexts;
  std::vector<std::string> UnitKeys;
  void Clear();
};

class TTyping : public TTypingInput {
 public:
  // Units and segments a question can hold.
  static constexpr int kCapacity = 1000;

  // Loads the key table (when `key_table_path` is not empty) and the
  // questions (when `question_path` is not empty) from the resource table,
  // arms the window's one-shot timer for the first question one second
  // later and sends the count (0). Raises std::runtime_error when an item
  // is missing. `window` must outlive the engine.
  TTyping(TTypingWindow& window, const std::string& key_table_path, const std::string& question_path);
  ~TTyping() override;
  TTyping(const TTyping&) = delete;
  TTyping& operator=(const TTyping&) = delete;

  // One key: a code page 932 character, 8 (Backspace) or 255 (Shift+0).
  void KeyPress(uint8_t key) override = 0;
  // Starts a question from one line of the question file (code page 932).
  // The base part resets the per-question state; engines call it first.
  virtual void SetQuestion(const std::string& line);
  // Pushes cmd("typecount",N).
  void SendTypeCount();

  // Where the shuffle's seed comes from; tests set it to make the order
  // exact. Empty: the machine clock's performance counter.
  static std::function<uint64_t()> SeedSource;

  // Reading the item files, exposed for tests.
  // Lines of an item (CR LF or LF; a final line break ends the last line).
  static std::vector<std::string> ReadItemLines(const std::string& path);
  // One table line: four fields, each closed by a backquote that is not the
  // second byte of a double-byte character; a field without its closing
  // backquote is empty, and so are those after it.
  static TRomTblEntry ParseRomTblLine(const std::string& line);
  // The questions as the engine uses them: a first line "-" is dropped and
  // the order kept; otherwise the lines are shuffled with `seed`.
  static std::vector<std::string> OrderQuestions(std::vector<std::string> lines, uint64_t seed);

  int QuestionIndex() const { return FQuestionIndex; }
  int TypeCount() const { return FTypeCount; }
  const std::vector<std::string>& Questions() const { return FQuestions; }
  const std::vector<TRomTblEntry>& RomTbl() const { return FRomTbl; }
  const TTypingQuestion& Question() const { return *FQuestion; }
  int UnitIndex() const { return FUnitIndex; }
  int KeyIndex() const { return FKeyIndex; }
  int SegmentIndex() const { return FSegmentIndex; }
  int SegmentDone() const { return FSegmentDone; }
  const std::vector<int>& CellMap() const { return FCellMap; }
  const std::vector<int>& SegmentUnits() const { return FSegmentUnits; }

 protected:
  // The first entry whose Kana is `kana`; null when there is none.
  const TRomTblEntry* Lookup(const std::u16string& kana) const;
  // The Input1 of `kana`, empty without an entry.
  std::string KeysOf(const std::u16string& kana) const;
  // After the last question: index -1; otherwise the next question is shown,
  // passing over those with nothing to type.
  void NextQuestion();
  // True when the question just set has nothing to type at all (an empty
  // line, or readings that are all empty): no key could finish it, so it is
  // passed over. The segment engines say so; the English engine keeps its
  // own rule for lines.
  virtual bool NothingToType() const { return false; }
  // For the segment engines: every segment of the question is done.
  bool AllSegmentsDone() const;
  // Fills the segment texts and readings of the question from a line: an
  // annotated piece (`display`reading`) is one segment; otherwise
  // `plain_length` says how many characters from the front of the rest make
  // the next plain segment (at least one is taken).
  void ReadSegments(const std::u16string& line,
                    const std::function<size_t(const std::u16string& rest)>& plain_length);
  // Whether one more segment of `units` units fits the arrays after
  // `segments` segments holding `units_before` units.
  static bool SegmentFits(size_t segments, size_t units_before, size_t units);
  // Keeps the first `segments` segments of the question; a question cut
  // short this way is logged under `engine`'s name.
  void KeepSegments(size_t segments, const std::string& engine);
  // The unit at the cursor has just been finished and the cursor moved past
  // it: counts it in its segment; a segment whose units are all done turns
  // its kanji cell (FSegmentCells) red, empty segments after it are done at
  // once, and after the last segment the next question is shown.
  void CountUnitInSegment();
  // Segments without units have nothing to type: they are done at once.
  void SkipEmptySegments();
  // True once the first question has been set; keys before it are ignored.
  bool Started() const { return started_; }

  // Runs a page call built from a printf-style format: each %d and %s takes
  // the next argument as it stands.
  void Page(const char* format, std::initializer_list<std::string> args);

  TTypingWindow& FWindow;
  int FQuestionIndex = 0;
  int FTypeCount = 0;
  int FUnitIndex = 0;
  int FSegmentIndex = 0;
  int FSegmentDone = 0;
  int FKeyIndex = 0;
  std::string FTyped;
  std::string FLine;
  int FCellCount = 0;
  std::vector<int> FCellMap;
  std::vector<int> FSegmentUnits;
  std::vector<int> FSegmentCells;
  std::unique_ptr<TTypingQuestion> FQuestion;
  std::vector<std::string> FQuestions;
  std::vector<TRomTblEntry> FRomTbl;

 private:
  void LoadRomTbl(const std::string& path);
  void LoadQuestions(const std::string& path);
  // The one-shot callback: clearAll, then the first question.
  void ShowFirstQuestion();

  bool started_ = false;
  // Tells a pending one-shot callback that the engine is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Text from an item file made safe inside a double-quoted script string.
std::string ScriptText(const std::string& utf8);
std::string ScriptText(const std::u16string& text);
