#include "typing/TypingHandlerKana.h"

#include "platform/Text.h"

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kShiftZero = 255;
constexpr char16_t kVoicedMark = u'゛';
constexpr char16_t kSemiVoicedMark = u'゜';

// Voiced kana and their plain kana, position by position.
constexpr std::u16string_view kVoiced = u"がぎぐげござじずぜぞだぢづでどばびぶべぼガギグゲゴザジズゼゾダヂヅデドバビブベボ";
constexpr std::u16string_view kVoicedBase = u"かきくけこさしすせそたちつてとはひふへほカキクケコサシスセソタチツテトハヒフヘホ";
constexpr std::u16string_view kSemiVoiced = u"ぱぴぷぺぽパピプペポ";
constexpr std::u16string_view kSemiVoicedBase = u"はひふへほハヒフヘホ";

// The units of one character of a reading.
std::vector<std::u16string> UnitsOf(char16_t c) {
  if (size_t i = kVoiced.find(c); i != std::u16string_view::npos)
    return {std::u16string(1, kVoicedBase[i]), std::u16string(1, kVoicedMark)};
  if (size_t i = kSemiVoiced.find(c); i != std::u16string_view::npos)
    return {std::u16string(1, kSemiVoicedBase[i]), std::u16string(1, kSemiVoicedMark)};
  return {std::u16string(1, c)};
}

}  // namespace

TTypingKana::TTypingKana(TTypingWindow& window, const std::string& item_id)
    : TTyping(window, "item/" + item_id + "/RomTbl_kana.txt", "item/" + item_id + "/questions.txt") {}

void TTypingKana::SetQuestion(const std::string& line) {
  TTyping::SetQuestion(line);
  // Every plain character is a segment of its own.
  ReadSegments(platform::Utf8ToUtf16(platform::Cp932ToUtf8(line)), [](const std::u16string&) { return 1; });
  BuildPage();
}

void TTypingKana::BuildPage() {
  auto& q = *FQuestion;
  FLine.clear();
  int k = 0;
  size_t j = 0;
  for (; j < q.SegmentReadings.size(); ++j) {
    std::vector<std::u16string> units;
    for (char16_t c : q.SegmentReadings[j])
      for (auto& unit : UnitsOf(c)) units.push_back(std::move(unit));
    // A question longer than the arrays ends with the last segment that fits whole.
    if (!SegmentFits(j, static_cast<size_t>(k), units.size())) break;
    for (const auto& unit : units) AddUnit(k++, unit);
    FSegmentCells[j] = static_cast<int>(j);
    FSegmentUnits[j] = static_cast<int>(units.size());
    Page("addKanji(\"kanji%d\",\"%s\",%d)",
         {std::to_string(j), ScriptText(q.SegmentTexts[j]), std::to_string(units.size())});
  }
  KeepSegments(j, "TTypingKana");
  FCellMap.resize(static_cast<size_t>(k));
  SkipEmptySegments();
}

void TTypingKana::AddUnit(int k, const std::u16string& kana) {
  FQuestion->UnitKana.push_back(kana);
  std::string cell = "<span id=\\\"kana" + std::to_string(k) + "\\\">" + ScriptText(kana) + "</span>";
  Page("addKana(\"kana_%d\",\"%s\",%d)", {std::to_string(k), cell, "1"});
  FQuestion->UnitKeys.push_back(KeysOf(kana));
  FCellMap[static_cast<size_t>(k)] = k;
}

void TTypingKana::KeyPress(uint8_t key) {
  auto& q = *FQuestion;
  // Before the first question, after the last one and on a question with
  // nothing to type there is no unit to match.
  if (!Started() || FUnitIndex >= static_cast<int>(q.UnitKana.size())) return;
  size_t u = static_cast<size_t>(FUnitIndex);
  if (key == kBackspace) {
    // Only keys inside the current unit are taken back, never a finished unit.
    if (FKeyIndex > 0) {
      --FKeyIndex;
      Page("turnBlack(\"romaji%d_%d\")", {std::to_string(FCellMap[u]), std::to_string(FKeyIndex)});
    }
    return;
  }
  // The "を" key is Shift+0 on the kana layout, whatever the table says.
  if (q.UnitKana[u] == u"を") q.UnitKeys[u] = std::string(1, static_cast<char>(kShiftZero));
  const std::string& keys = q.UnitKeys[u];
  if (FKeyIndex >= static_cast<int>(keys.size()) || static_cast<uint8_t>(keys[static_cast<size_t>(FKeyIndex)]) != key)
    return;
  if (++FKeyIndex == static_cast<int>(keys.size())) FinishUnit();
}

void TTypingKana::FinishUnit() {
  auto& q = *FQuestion;
  size_t u = static_cast<size_t>(FUnitIndex);
  // The marks belong to the kana before them: they add no count of their own.
  if (q.UnitKana[u] != std::u16string(1, kVoicedMark) && q.UnitKana[u] != std::u16string(1, kSemiVoicedMark)) {
    FTypeCount += static_cast<int>(q.UnitKana[u].size());
    SendTypeCount();
  }
  Page("turnRed(\"kana%d\")", {std::to_string(FCellMap[u])});
  ++FUnitIndex;
  FKeyIndex = 0;
  CountUnitInSegment();
}
