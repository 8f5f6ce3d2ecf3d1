#include "typing/TypingHandlerRomaji.h"

#include "log/Logger.h"
#include "platform/Text.h"

namespace {

constexpr uint8_t kBackspace = 8;

// The small kana that let Backspace step back into the unit before them:
// after a split the cursor stands on the split-off small kana.
constexpr std::u16string_view kSmallKana = u"ぁぃぅぇぉゃゅょァィゥェォャュョ";

bool IsSmallTsu(char16_t c) { return c == u'っ' || c == u'ッ'; }

bool IsSmallKana(const std::u16string& kana) {
  return kana.size() == 1 && kSmallKana.find(kana.front()) != std::u16string_view::npos;
}

// っ is typed by doubling the first letter of what follows it.
std::string Doubled(const std::string& input) { return input.empty() ? input : input.front() + input; }

const std::string& Input(const TRomTblEntry& entry, int index) {
  return index == 1 ? entry.Input1 : index == 2 ? entry.Input2 : entry.Input3;
}

std::string N(int n) { return std::to_string(n); }
std::string N(size_t n) { return std::to_string(n); }

}  // namespace

TTypingRomaji::TTypingRomaji(TTypingWindow& window, const std::string& item_id)
    : TTyping(window, "item/" + item_id + "/RomTbl.txt", "item/" + item_id + "/questions.txt") {}

TRomTblEntry TTypingRomaji::RomajiLookup(const std::u16string& text) const {
  if (text.size() >= 2 && IsSmallTsu(text.front())) {
    TRomTblEntry rest = RomajiLookup(text.substr(1));
    for (std::string* input : {&rest.Input1, &rest.Input2, &rest.Input3}) *input = Doubled(*input);
    return rest;
  }
  const TRomTblEntry* entry = Lookup(text);
  return entry ? *entry : TRomTblEntry{text, "", "", ""};
}

int TTypingRomaji::VariantIndex(const TRomTblEntry& entry, const std::string& typed) {
  for (int i = 1; i <= 3; ++i) {
    const std::string& input = Input(entry, i);
    if (!input.empty() && input.starts_with(typed)) return i;
  }
  return 0;
}

std::string TTypingRomaji::KeyString(const std::u16string& text) const {
  std::string keys;
  size_t i = 0;
  while (i < text.size()) {
    bool last = i + 1 == text.size();
    if (IsSmallTsu(text[i]) && !last) {
      std::u16string two = text.substr(i + 1, 2);
      std::string input = two.size() == 2 ? RomajiLookup(two).Input1 : std::string();
      if (input.empty()) {
        keys += Doubled(RomajiLookup(text.substr(i + 1, 1)).Input1);
        i += 2;
      } else {
        keys += Doubled(input);
        i += 3;
      }
      continue;
    }
    std::string pair = last ? std::string() : RomajiLookup(text.substr(i, 2)).Input1;
    if (!pair.empty()) {
      keys += pair;
      i += 2;
      continue;
    }
    keys += RomajiLookup(text.substr(i, 1)).Input1;
    ++i;
  }
  return keys;
}

TTypingRomaji::TUnitCut TTypingRomaji::CutUnit(std::u16string_view text) const {
  if (text.size() >= 3 && IsSmallTsu(text.front())) {
    std::string input = RomajiLookup(std::u16string(text.substr(1, 2))).Input1;
    if (!input.empty()) return {3, Doubled(input)};
  }
  // Two characters are looked up together; っ with one kana after it is
  // typed as that kana with its first letter doubled. A っ that ends the
  // reading has no kana after it: it is typed as the small kana itself,
  // with its own entry.
  size_t length = std::min<size_t>(2, text.size());
  std::string input = RomajiLookup(std::u16string(text.substr(0, length))).Input1;
  if (!input.empty() || IsSmallTsu(text.front())) return {length, input};
  return {1, RomajiLookup(std::u16string(text.substr(0, 1))).Input1};
}

void TTypingRomaji::SetQuestion(const std::string& line) {
  TTyping::SetQuestion(line);
  // A plain unit ends where an annotated piece begins: a っ right before a
  // backquote is a unit of its own and never takes the backquote with it.
  ReadSegments(platform::Utf8ToUtf16(platform::Cp932ToUtf8(line)), [this](const std::u16string& rest) {
    return CutUnit(std::u16string_view(rest).substr(0, rest.find(u'`'))).Length;
  });
  BuildPage();
}

void TTypingRomaji::BuildPage() {
  auto& q = *FQuestion;
  size_t j = 0;
  for (; j < q.SegmentReadings.size(); ++j) {
    const std::u16string& reading = q.SegmentReadings[j];
    std::vector<TUnitCut> units;
    for (size_t at = 0; at < reading.size(); at += units.back().Length)
      units.push_back(CutUnit(std::u16string_view(reading).substr(at)));
    // A question longer than the arrays ends with the last segment that fits whole.
    if (!SegmentFits(j, q.UnitKana.size(), units.size())) break;
    size_t at = 0;
    for (const TUnitCut& unit : units) {
      std::u16string kana = reading.substr(at, unit.Length);
      at += unit.Length;
      std::string cell = "<span id=\\\"kana" + N(q.UnitKana.size()) + "\\\">" + ScriptText(kana) + "</span>";
      Page("addKana(\"kana_%d\",\"%s\",%d)", {N(j), cell, "1"});
      q.UnitKana.push_back(std::move(kana));
      q.UnitKeys.push_back(unit.Keys);
    }
    FSegmentUnits[j] = static_cast<int>(units.size());
    FSegmentCells[j] = static_cast<int>(j);
    Page("addKanji(\"kanji%d\",\"%s\",%d)", {N(j), ScriptText(q.SegmentTexts[j]), N(units.size())});
  }
  KeepSegments(j, "TTypingRomaji");
  ApplyNnRule();
  for (size_t k = 0; k < q.UnitKeys.size(); ++k) {
    Page("addRomaji(\"romaji_%d\",\"%s\")", {N(k), RomajiCell(static_cast<int>(k), q.UnitKeys[k])});
    FCellMap[k] = static_cast<int>(k);
    ++FCellCount;
  }
  SkipEmptySegments();
}

void TTypingRomaji::ApplyNnRule() {
  auto& keys = FQuestion->UnitKeys;
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    if (keys[k] != "nn") continue;
    const std::string& next = keys[k + 1];
    if (next.empty() || std::string_view("aeinouy").find(next.front()) == std::string_view::npos) keys[k] = "n";
  }
}

std::string TTypingRomaji::LetterSpans(int cell, const std::string& keys) {
  std::string spans;
  for (size_t q = 0; q < keys.size(); ++q)
    spans += "<span id=\\\"romaji" + N(cell) + "_" + N(q) + "\\\">" +
             ScriptText(platform::Cp932ToUtf8(keys.substr(q, 1))) + "</span>";
  return spans;
}

std::string TTypingRomaji::RomajiCell(int cell, const std::string& keys) {
  return "<span id=\\\"romaji" + N(cell) + "\\\">" + LetterSpans(cell, keys) + "</span>";
}

void TTypingRomaji::KeyPress(uint8_t key) {
  // Before the first question, after the last one and on a question with
  // nothing to type there is no unit to match.
  if (!Started() || FUnitIndex >= static_cast<int>(FQuestion->UnitKana.size())) return;
  if (key == kBackspace) {
    Backspace();
    return;
  }
  const std::string& keys = FQuestion->UnitKeys[static_cast<size_t>(FUnitIndex)];
  if (FKeyIndex < static_cast<int>(keys.size()) && static_cast<uint8_t>(keys[static_cast<size_t>(FKeyIndex)]) == key) {
    Page("turnRed(\"romaji%d_%d\")", {N(Cell(FUnitIndex)), N(FKeyIndex)});
    if (++FKeyIndex == static_cast<int>(keys.size())) FinishUnit();
    return;
  }
  Restructure(key);
}

void TTypingRomaji::Backspace() {
  auto& q = *FQuestion;
  if (FKeyIndex > 0) {
    --FKeyIndex;
    Page("turnBlack(\"romaji%d_%d\")", {N(Cell(FUnitIndex)), N(FKeyIndex)});
    return;
  }
  // A finished unit is reopened only from the small kana after it.
  if (FUnitIndex == 0 || !IsSmallKana(q.UnitKana[static_cast<size_t>(FUnitIndex)])) return;
  --FUnitIndex;
  size_t u = static_cast<size_t>(FUnitIndex);
  FKeyIndex = std::max(0, static_cast<int>(q.UnitKeys[u].size()) - 1);
  Page("turnBlack(\"romaji%d_%d\")", {N(Cell(FUnitIndex)), N(FKeyIndex)});
  Page("turnBlack(\"kana%d\")", {N(Cell(FUnitIndex))});
  FTypeCount -= static_cast<int>(q.UnitKana[u].size());
  SendTypeCount();
  if (FSegmentDone > 0) {
    --FSegmentDone;
    return;
  }
  // Back into the segment before, over any empty segment between.
  while (FSegmentIndex > 0) {
    --FSegmentIndex;
    Page("turnBlack(\"kanji%d\")", {N(FSegmentIndex)});
    if (FSegmentUnits[static_cast<size_t>(FSegmentIndex)] > 0) break;
  }
  FSegmentDone = FSegmentUnits[static_cast<size_t>(FSegmentIndex)] - 1;
}

void TTypingRomaji::Restructure(uint8_t key) {
  auto& q = *FQuestion;
  size_t u = static_cast<size_t>(FUnitIndex);
  FTyped = q.UnitKeys[u].substr(0, static_cast<size_t>(FKeyIndex)) + static_cast<char>(key);
  TRomTblEntry entry = RomajiLookup(q.UnitKana[u]);
  if (int index = VariantIndex(entry, FTyped)) {
    SwitchVariant(Input(entry, index));
  } else if (q.UnitKana[u].size() == 1) {
    TryMerge();
  } else {
    TrySplit();
  }
}

void TTypingRomaji::SwitchVariant(const std::string& variant) {
  FQuestion->UnitKeys[static_cast<size_t>(FUnitIndex)] = variant;
  Page("replaceRomaji(\"romaji%d\",\"%s\")", {N(Cell(FUnitIndex)), LetterSpans(Cell(FUnitIndex), variant)});
  TurnTypedRed();
  if (FKeyIndex == static_cast<int>(variant.size())) FinishUnit();
}

void TTypingRomaji::TryMerge() {
  auto& q = *FQuestion;
  size_t u = static_cast<size_t>(FUnitIndex);
  if (u + 1 >= q.UnitKana.size()) return;
  // The next unit must be of the same segment: a unit never spans two
  // kanji cells, and each segment keeps the count of its own units.
  if (FSegmentDone + 1 >= FSegmentUnits[static_cast<size_t>(FSegmentIndex)]) return;
  std::u16string kana = q.UnitKana[u] + q.UnitKana[u + 1];
  TRomTblEntry entry = RomajiLookup(kana);
  std::string variant;
  if (int index = VariantIndex(entry, FTyped)) {
    variant = Input(entry, index);
  } else {
    variant = KeyString(kana);
    if (!variant.starts_with(FTyped)) return;
  }
  Merge(kana, variant);
}

void TTypingRomaji::TrySplit() {
  auto& q = *FQuestion;
  TRomTblEntry head = RomajiLookup(q.UnitKana[static_cast<size_t>(FUnitIndex)].substr(0, 1));
  int index = VariantIndex(head, FTyped);
  if (index == 0) return;
  if (q.UnitKana.size() >= static_cast<size_t>(kCapacity)) {
    LogWrite("TTypingRomaji.Split(E): 単位数のチェック(最大" + N(kCapacity) +
             "、超える分割はしない) 状態チェック単位数:=" + N(q.UnitKana.size()) + " =>NG");
    return;
  }
  Split(Input(head, index));
}

void TTypingRomaji::Merge(const std::u16string& kana, const std::string& variant) {
  auto& q = *FQuestion;
  size_t u = static_cast<size_t>(FUnitIndex);
  int cell = Cell(FUnitIndex);
  int next = Cell(FUnitIndex + 1);
  q.UnitKana[u] = kana;
  q.UnitKana.erase(q.UnitKana.begin() + static_cast<long>(u) + 1);
  Page("replaceKana(\"kana%d\", \"%s\")", {N(cell), ScriptText(kana)});
  Page("removeCell(\"kana%d\")", {N(next)});
  q.UnitKeys[u] = variant;
  q.UnitKeys.erase(q.UnitKeys.begin() + static_cast<long>(u) + 1);
  Page("replaceRomaji(\"romaji%d\",\"%s\")", {N(cell), LetterSpans(cell, variant)});
  Page("removeCell(\"romaji_%d\")", {N(next)});
  Page("decKanjiColspan(%d)", {N(FSegmentIndex)});
  --FSegmentUnits[static_cast<size_t>(FSegmentIndex)];
  // The map keeps its capacity.
  FCellMap.erase(FCellMap.begin() + static_cast<long>(u) + 1);
  FCellMap.push_back(0);
  TurnTypedRed();
  if (FTyped == variant) FinishUnit();
}

void TTypingRomaji::Split(const std::string& head_variant) {
  auto& q = *FQuestion;
  size_t u = static_cast<size_t>(FUnitIndex);
  int cell = Cell(FUnitIndex);
  std::u16string tail = q.UnitKana[u].substr(1);
  q.UnitKana[u].resize(1);
  q.UnitKana.insert(q.UnitKana.begin() + static_cast<long>(u) + 1, tail);
  q.UnitKeys[u] = head_variant;
  Page("replaceKana(\"kana%d\",\"%s\")", {N(cell), ScriptText(q.UnitKana[u])});
  Page("replaceRomaji(\"romaji%d\",\"%s\")", {N(cell), LetterSpans(cell, head_variant)});
  TurnTypedRed();
  int n = FCellCount;
  Page("insertKana(%d,\"%s\",\"kana%d\")", {N(u + 1), ScriptText(tail), N(n)});
  Page("insertRomaji(%d,\"%s\",\"romaji_%d\")", {N(u + 1), RomajiCell(n, KeyString(tail)), N(n)});
  Page("incKanjiColspan(%d)", {N(FSegmentIndex)});
  ++FSegmentUnits[static_cast<size_t>(FSegmentIndex)];
  // The map keeps its capacity; the entry that drops off is past the last
  // unit, since a split never makes more units than the map holds.
  FCellMap.insert(FCellMap.begin() + static_cast<long>(u) + 1, n);
  FCellMap.pop_back();
  ++FCellCount;
  q.UnitKeys.insert(q.UnitKeys.begin() + static_cast<long>(u) + 1, RomajiLookup(tail).Input1);
  if (FTyped == head_variant) FinishUnit();
}

void TTypingRomaji::TurnTypedRed() {
  for (FKeyIndex = 0; FKeyIndex < static_cast<int>(FTyped.size()); ++FKeyIndex)
    Page("turnRed(\"romaji%d_%d\")", {N(Cell(FUnitIndex)), N(FKeyIndex)});
}

void TTypingRomaji::FinishUnit() {
  size_t u = static_cast<size_t>(FUnitIndex);
  FTypeCount += static_cast<int>(FQuestion->UnitKana[u].size());
  SendTypeCount();
  Page("turnRed(\"kana%d\")", {N(Cell(FUnitIndex))});
  ++FUnitIndex;
  FKeyIndex = 0;
  CountUnitInSegment();
}
