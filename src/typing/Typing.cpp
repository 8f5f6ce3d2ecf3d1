/*
 * Implements the frame shared by the typing engines. Item files are read whole from the resource
 * table and split into lines. Key-table lines are parsed with backquotes that respect code page
 * 932 characters, and question lines are shuffled unless the file opts out. The first question is
 * scheduled on the window's one-shot timer, guarded by a weak pointer so a destroyed engine is
 * never called. After that, NextQuestion, CountUnitInSegment and SkipEmptySegments move a cursor
 * through questions and segments, and every page update goes out as a script string built by Page.
 */
#include "typing/Typing.h"

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

#include "content/HttpResource.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"

std::function<uint64_t()> TTyping::SeedSource;

namespace {

constexpr uint32_t kFirstQuestionDelayMs = 1000;

// A lead byte of a double-byte character in code page 932.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The next backquote at or after `from` that is a character of its own, or npos.
size_t FindBackquote(const std::string& line, size_t from) {
  size_t i = from;
  while (i < line.size()) {
    auto c = static_cast<unsigned char>(line[i]);
    // A trail byte in code page 932 may itself be 0x60, so the pair is skipped whole; a lead byte
    // as the very last byte is examined alone.
    if (IsLeadByte(c) && i + 1 < line.size()) {
      i += 2;
      continue;
    }
    if (c == '`') return i;
    ++i;
  }
  return std::string::npos;
}

// The text up to the next backquote, taken off `rest` with that backquote;
// all of `rest` when there is none.
std::u16string CutUntilBackquote(std::u16string& rest) {
  size_t end = rest.find(u'`');
  std::u16string piece = rest.substr(0, end);
  // With no backquote, substr takes everything and everything is erased. Example: rest "漢字`かんじ`x"
  // gives "漢字" and leaves "かんじ`x".
  rest.erase(0, end == std::u16string::npos ? rest.size() : end + 1);
  return piece;
}

uint64_t NewSeed() {
  if (TTyping::SeedSource) return TTyping::SeedSource();
  return platform::Machine::Current().clock().PerformanceCounter();
}

}  // namespace

void TTypingQuestion::Clear() {
  SegmentReadings.clear();
  UnitKana.clear();
  SegmentTexts.clear();
  UnitKeys.clear();
}

std::string ScriptText(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    // A line break would end the script's string literal: a lone CR in a
    // question line becomes an escape, as quotes and backslashes do.
    if (c == '\r' || c == '\n') {
      // Example: the bytes a, CR, b become a, backslash, r, b, so the literal stays on one line.
      out += c == '\r' ? "\\r" : "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string ScriptText(const std::u16string& text) { return ScriptText(platform::Utf16ToUtf8(text)); }

TTyping::TTyping(TTypingWindow& window, const std::string& key_table_path, const std::string& question_path)
    : FWindow(window), FQuestion(std::make_unique<TTypingQuestion>()) {
  if (!key_table_path.empty()) LoadRomTbl(key_table_path);
  if (!question_path.empty()) LoadQuestions(question_path);
  // alive_ dies with the engine, so a timer firing after destruction sees an expired pointer and
  // does nothing.
  std::weak_ptr<int> alive = alive_;
  FWindow.SetOneShot(kFirstQuestionDelayMs, [this, alive] {
    if (!alive.expired()) ShowFirstQuestion();
  });
  SendTypeCount();
}

TTyping::~TTyping() = default;

std::vector<std::string> TTyping::ReadItemLines(const std::string& path) {
  std::optional<platform::SharedBytes> found;
  if (HttpResources) found = HttpResources->Get(path);
  // A null resource table also ends here, with the same exception.
  if (!found) throw std::runtime_error("リソースが見つかりません: " + path);
  std::string_view bytes = *found;
  std::vector<std::string> lines;
  size_t start = 0;
  // Example: "a\r\nb\n" gives {"a","b"}, because a final break leaves start equal to the size;
  // "a\n\nb" gives {"a","","b"}.
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line(bytes.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

TRomTblEntry TTyping::ParseRomTblLine(const std::string& line) {
  std::string fields[4];
  size_t pos = 0;
  for (std::string& field : fields) {
    size_t close = FindBackquote(line, pos);
    if (close == std::string::npos) break;
    field = line.substr(pos, close - pos);
    pos = close + 1;
  }
  // Only the kana is converted to UTF-16; the three inputs keep their raw bytes for byte-wise key
  // comparison.
  return TRomTblEntry{platform::Utf8ToUtf16(platform::Cp932ToUtf8(fields[0])), fields[1], fields[2], fields[3]};
}

std::vector<std::string> TTyping::OrderQuestions(std::vector<std::string> lines, uint64_t seed) {
  if (!lines.empty() && lines.front() == "-") {
    lines.erase(lines.begin());
    return lines;
  }
  // Both halves of the 64-bit seed feed the generator, so seeds differing only in their high bits
  // give different orders.
  std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
  std::mt19937 random(seq);
  // Each line swaps with one strictly before it, so none stays in place.
  for (size_t i = 0; i < lines.size(); ++i) {
    // Example: {"a","b","c"}: i=1 swaps with 0, giving {"b","a","c"}; i=2 with j=0 gives
    // {"c","a","b"}. Every line has moved. With i=0, j is 0 and nothing changes.
    size_t j = i == 0 ? 0 : std::uniform_int_distribution<size_t>(0, i - 1)(random);
    std::swap(lines[i], lines[j]);
  }
  return lines;
}

void TTyping::LoadRomTbl(const std::string& path) {
  std::vector<std::string> lines = ReadItemLines(path);
  // One slot per line; the last line is never read as an entry.
  FRomTbl.assign(lines.size(), TRomTblEntry{});
  // The last slot stays a default entry with an empty Kana.
  for (size_t i = 0; i + 1 < lines.size(); ++i) FRomTbl[i] = ParseRomTblLine(lines[i]);
}

void TTyping::LoadQuestions(const std::string& path) { FQuestions = OrderQuestions(ReadItemLines(path), NewSeed()); }

void TTyping::ShowFirstQuestion() {
  FWindow.SendPageEvent("clearAll", "");
  // started_ is set even with no questions, so key handlers pass the Started check and rely on
  // their own bounds.
  started_ = true;
  if (FQuestions.empty()) {
    FQuestionIndex = -1;
    return;
  }
  SetQuestion(FQuestions.front());
  // FQuestionIndex is still 0 here, so NextQuestion continues from the second question.
  if (NothingToType()) NextQuestion();
}

void TTyping::SetQuestion(const std::string&) {
  FUnitIndex = 0;
  FSegmentIndex = 0;
  FSegmentDone = 0;
  FKeyIndex = 0;
  FTyped.clear();
  FLine.clear();
  FCellCount = 0;
  FQuestion->Clear();
  // The arrays are refilled to full capacity with zeros for every question; engines shrink
  // FCellMap afterwards to the units actually built.
  FCellMap.assign(kCapacity, 0);
  FSegmentUnits.assign(kCapacity, 0);
  FSegmentCells.assign(kCapacity, 0);
}

void TTyping::SendTypeCount() { FWindow.SendPageEvent("typecount", std::to_string(FTypeCount)); }

const TRomTblEntry* TTyping::Lookup(const std::u16string& kana) const {
  for (const TRomTblEntry& entry : FRomTbl)
    if (entry.Kana == kana) return &entry;
  return nullptr;
}

std::string TTyping::KeysOf(const std::u16string& kana) const {
  const TRomTblEntry* entry = Lookup(kana);
  return entry ? entry->Input1 : std::string();
}

void TTyping::NextQuestion() {
  do {
    // From -1 the increment gives 0, so a call after the set ended starts it again. Example: with
    // 3 questions, index 2 becomes -1, and the next call shows question 0. The empty check covers
    // index 0 on an empty list.
    if (FQuestionIndex == static_cast<int>(FQuestions.size()) - 1 || FQuestions.empty()) {
      FQuestionIndex = -1;
      return;
    }
    ++FQuestionIndex;
    FWindow.ExecScript("clearAll()");
    SetQuestion(FQuestions[static_cast<size_t>(FQuestionIndex)]);
  } while (NothingToType());
}

bool TTyping::AllSegmentsDone() const {
  // Also true for a question with no segments at all.
  return FSegmentIndex >= static_cast<int>(FQuestion->SegmentReadings.size());
}

void TTyping::ReadSegments(const std::u16string& line,
                           const std::function<size_t(const std::u16string& rest)>& plain_length) {
  std::u16string rest = line;
  auto& q = *FQuestion;
  while (!rest.empty()) {
    if (rest.front() == u'`') {
      // `display`reading`; a piece cut short takes what is there.
      rest.erase(0, 1);
      q.SegmentTexts.push_back(CutUntilBackquote(rest));
      q.SegmentReadings.push_back(CutUntilBackquote(rest));
    } else {
      // The clamp makes every pass consume at least one character and never more than remain.
      // Example: rest "abc" with a length of 5 takes 3; a length of 0 takes 1.
      size_t length = std::clamp<size_t>(plain_length(rest), 1, rest.size());
      q.SegmentTexts.push_back(rest.substr(0, length));
      q.SegmentReadings.push_back(rest.substr(0, length));
      rest.erase(0, length);
    }
  }
}

bool TTyping::SegmentFits(size_t segments, size_t units_before, size_t units) {
  // The segment count is checked with < because that count becomes the new segment's index into
  // FSegmentCells. Example: after 999 segments and 990 units, 10 more units fit exactly, but 11 do
  // not.
  return segments < static_cast<size_t>(kCapacity) && units_before + units <= static_cast<size_t>(kCapacity);
}

void TTyping::KeepSegments(size_t segments, const std::string& engine) {
  auto& q = *FQuestion;
  if (segments >= q.SegmentReadings.size()) return;
  LogWrite(engine + ".SetQuestion(E): 問題の長さチェック(区切り・単位は最大" + std::to_string(kCapacity) +
           "、入らない区切りから後は打ち切り) 状態チェック区切り数:=" + std::to_string(q.SegmentReadings.size()) +
           " 残す区切り数:=" + std::to_string(segments) + " =>NG");
  q.SegmentReadings.resize(segments);
  q.SegmentTexts.resize(segments);
}

void TTyping::CountUnitInSegment() {
  // FSegmentIndex must point at a segment with units; SkipEmptySegments keeps it off empty ones.
  if (++FSegmentDone != FSegmentUnits[static_cast<size_t>(FSegmentIndex)]) return;
  Page("turnRed(\"kanji%d\")", {std::to_string(FSegmentCells[static_cast<size_t>(FSegmentIndex)])});
  ++FSegmentIndex;
  FSegmentDone = 0;
  SkipEmptySegments();
  if (FSegmentIndex >= static_cast<int>(FQuestion->SegmentReadings.size())) NextQuestion();
}

void TTyping::SkipEmptySegments() {
  auto& q = *FQuestion;
  while (FSegmentIndex < static_cast<int>(q.SegmentReadings.size()) &&
         FSegmentUnits[static_cast<size_t>(FSegmentIndex)] == 0) {
    Page("turnRed(\"kanji%d\")", {std::to_string(FSegmentCells[static_cast<size_t>(FSegmentIndex)])});
    ++FSegmentIndex;
  }
}

void TTyping::Page(const char* format, std::initializer_list<std::string> args) {
  std::string text;
  auto arg = args.begin();
  for (const char* f = format; *f; ++f) {
    // A placeholder with no argument left is copied as text. Example: "turnRed(\"kana%d\")" with
    // {"3"} becomes turnRed("kana3").
    if (f[0] == '%' && (f[1] == 'd' || f[1] == 's') && arg != args.end()) {
      text += *arg++;
      ++f;
    } else {
      text += *f;
    }
  }
  FWindow.ExecScript(text);
}
