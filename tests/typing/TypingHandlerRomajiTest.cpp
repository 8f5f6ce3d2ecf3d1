// The romaji engine: the table's rules, the cells each question line gives,
// and what each key sequence makes the page do, in order. The key table is
// the ROMA1 test item's own (tests/typing/data/item/ROMA1/RomTbl.txt); the
// property test also runs on the demo's romaji item.

#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "RomajiPage.h"
#include "TypingFixture.h"
#include "typing/TypingHandlerRomaji.h"

using testing_support::Kanji;
using testing_support::Red;
using testing_support::RomajiPage;
using testing_support::TypingFixture;
using Scripts = std::vector<std::string>;

namespace {

std::string N(int n) { return std::to_string(n); }

const char kTestItem[] = TESSERA_SOURCE_DIR "/tests/typing/data/item/ROMA1/";
const char kDemoItem[] = TESSERA_SOURCE_DIR "/examples/demo/exam/item/ROMA01/";

std::string ReadFixture(const std::string& name, const std::string& folder = kTestItem) {
  std::ifstream in(folder + name, std::ios::binary);
  EXPECT_TRUE(in) << folder + name;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The page calls of the romaji engine.
std::string Kana(int segment, int cell, const std::string& kana) {
  return "addKana(\"kana_" + N(segment) + "\",\"<span id=\\\"kana" + N(cell) + "\\\">" + kana + "</span>\",1)";
}
std::string Letters(int cell, const std::string& keys) {
  std::string spans;
  for (size_t q = 0; q < keys.size(); ++q)
    spans += "<span id=\\\"romaji" + N(cell) + "_" + N(static_cast<int>(q)) + "\\\">" + keys[q] + "</span>";
  return spans;
}
std::string RomajiCell(int cell, const std::string& keys) {
  return "<span id=\\\"romaji" + N(cell) + "\\\">" + Letters(cell, keys) + "</span>";
}
std::string Romaji(int cell, const std::string& keys) {
  return "addRomaji(\"romaji_" + N(cell) + "\",\"" + RomajiCell(cell, keys) + "\")";
}
std::string Black(const std::string& id) { return "turnBlack(\"" + id + "\")"; }
std::string Count(int n) { return "cmd(typecount," + N(n) + ")"; }
std::string ReplaceRomaji(int cell, const std::string& keys) {
  return "replaceRomaji(\"romaji" + N(cell) + "\",\"" + Letters(cell, keys) + "\")";
}
// turnRed for letters [from, to) of a romaji cell.
Scripts RedLetters(int cell, int from, int to) {
  Scripts scripts;
  for (int q = from; q < to; ++q) scripts.push_back(Red("romaji" + N(cell) + "_" + N(q)));
  return scripts;
}
Scripts Join(std::initializer_list<Scripts> parts) {
  Scripts all;
  for (const Scripts& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class TypingRomajiTest : public TypingFixture {
 protected:
  // An engine on `questions` (one per line, in order), its first question shown.
  TTypingRomaji& Start(const std::string& questions) {
    HttpResources->Put("item/R/RomTbl.txt", ReadFixture("RomTbl.txt", item_));
    PutItem("item/R/questions.txt", "-\r\n" + questions);
    engine_ = std::make_unique<TTypingRomaji>(window_, "R");
    window_.FireOneShot();
    return *engine_;
  }
  // Keys as typed; \b is Backspace.
  Scripts Type(const std::string& keys) { return PressKeys(*engine_, keys); }
  std::unique_ptr<TTypingRomaji> engine_;
  std::string item_ = kTestItem;  // the folder of the key table
};

TEST_F(TypingRomajiTest, TheTablesRules) {
  Start("");
  const TTypingRomaji& e = *engine_;
  struct LookupCase {
    std::u16string text;
    std::string input1, input2, input3;
  };
  for (const LookupCase& c :
       {LookupCase{u"し", "si", "shi", "ci"}, LookupCase{u"っか", "kka", "cca", ""},
        LookupCase{u"っきゃ", "kkya", "", ""}, LookupCase{u"ッシャ", "ssya", "ssha", ""},
        LookupCase{u"っ", "ltu", "xtu", "ltsu"}, LookupCase{u"にほ", "", "", ""}, LookupCase{u"っにほ", "", "", ""}}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    TRomTblEntry entry = e.RomajiLookup(c.text);
    EXPECT_EQ(entry.Input1, c.input1);
    EXPECT_EQ(entry.Input2, c.input2);
    EXPECT_EQ(entry.Input3, c.input3);
  }
  TRomTblEntry shi = e.RomajiLookup(u"し");
  EXPECT_EQ(TTypingRomaji::VariantIndex(shi, "s"), 1);
  EXPECT_EQ(TTypingRomaji::VariantIndex(shi, "sh"), 2);
  EXPECT_EQ(TTypingRomaji::VariantIndex(shi, "c"), 3);
  EXPECT_EQ(TTypingRomaji::VariantIndex(shi, "x"), 0);
  EXPECT_EQ(TTypingRomaji::VariantIndex(TRomTblEntry{u"か", "", "", ""}, ""), 0);  // empty inputs never match

  struct KeysCase {
    std::u16string text;
    std::string keys;
  };
  for (const KeysCase& c :
       {KeysCase{u"しゃ", "sya"}, KeysCase{u"ゃ", "lya"}, KeysCase{u"にほん", "nihonn"}, KeysCase{u"っきゃ", "kkya"},
        KeysCase{u"っか", "kka"}, KeysCase{u"きっ", "kiltu"}, KeysCase{u"っにほ", "nniho"}}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    EXPECT_EQ(e.KeyString(c.text), c.keys);
  }
}

TEST_F(TypingRomajiTest, EachLineGivesItsCells) {
  struct Case {
    const char* line;
    Scripts scripts;
  };
  const Case cases[] = {
      // The worked example: kana and kanji cells segment by segment, then
      // the guides, ん reduced to n before g.
      {"`日本`にほん`ご",
       {Kana(0, 0, "に"), Kana(0, 1, "ほ"), Kana(0, 2, "ん"), Kanji(0, "日本", 3), Kana(1, 3, "ご"), Kanji(1, "ご", 1),
        Romaji(0, "ni"), Romaji(1, "ho"), Romaji(2, "n"), Romaji(3, "go")}},
      // ん keeps nn before y and at the end; plain kana are a segment per unit.
      {"ほんや",
       {Kana(0, 0, "ほ"), Kanji(0, "ほ", 1), Kana(1, 1, "ん"), Kanji(1, "ん", 1), Kana(2, 2, "や"), Kanji(2, "や", 1),
        Romaji(0, "ho"), Romaji(1, "nn"), Romaji(2, "ya")}},
      {"ほんだ",
       {Kana(0, 0, "ほ"), Kanji(0, "ほ", 1), Kana(1, 1, "ん"), Kanji(1, "ん", 1), Kana(2, 2, "だ"), Kanji(2, "だ", 1),
        Romaji(0, "ho"), Romaji(1, "n"), Romaji(2, "da")}},
      {"`本`ほん`", {Kana(0, 0, "ほ"), Kana(0, 1, "ん"), Kanji(0, "本", 2), Romaji(0, "ho"), Romaji(1, "nn")}},
      // っ with what follows it is one unit, its first letter doubled.
      {"`切`っか`", {Kana(0, 0, "っか"), Kanji(0, "切", 1), Romaji(0, "kka")}},
      {"っきゃ", {Kana(0, 0, "っきゃ"), Kanji(0, "っきゃ", 1), Romaji(0, "kkya")}},
      {"きゃ", {Kana(0, 0, "きゃ"), Kanji(0, "きゃ", 1), Romaji(0, "kya")}},
      // A reading that ends in っ: the small kana is typed on its own.
      {"`熱`あっ`", {Kana(0, 0, "あ"), Kana(0, 1, "っ"), Kanji(0, "熱", 2), Romaji(0, "a"), Romaji(1, "ltu")}},
      // A plain っ before an annotated piece ends its own segment.
      {"あっ`言`い`",
       {Kana(0, 0, "あ"), Kanji(0, "あ", 1), Kana(1, 1, "っ"), Kanji(1, "っ", 1), Kana(2, 2, "い"), Kanji(2, "言", 1),
        Romaji(0, "a"), Romaji(1, "ltu"), Romaji(2, "i")}},
      {"", {}},
      // A segment with an empty reading has nothing to type and is done at once.
      {"`空``か", {Kanji(0, "空", 0), Kana(1, 0, "か"), Kanji(1, "か", 1), Romaji(0, "ka"), Red("kanji0")}},
      // Text of the file cannot end the script's string.
      {"`\"A\\`あ`", {Kana(0, 0, "あ"), Kanji(0, "\\\"A\\\\", 1), Romaji(0, "a")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Start(c.line);
    ExpectFirstQuestion(c.scripts);
  }
}

TEST_F(TypingRomajiTest, KeySequences) {
  struct Case {
    const char* what;
    std::string questions;
    std::string keys;
    Scripts scripts;
  };
  const Scripts sya_split =
      Join({RedLetters(0, 0, 1),
            {"replaceKana(\"kana0\",\"し\")", ReplaceRomaji(0, "si")},
            RedLetters(0, 0, 2),
            {"insertKana(1,\"ゃ\",\"kana1\")", "insertRomaji(1,\"" + RomajiCell(1, "lya") + "\",\"romaji_1\")",
             "incKanjiColspan(0)", Count(1), Red("kana0")}});
  const Scripts back_into_shi{Black("romaji0_1"), Black("kana0"), Count(0)};
  const Case cases[] = {
      {"しゃ by s, h, a switches to sha after h", "しゃ", "sha",
       Join({RedLetters(0, 0, 1),
             {ReplaceRomaji(0, "sha")},
             RedLetters(0, 0, 3),
             {Count(2), Red("kana0"), Red("kanji0")}})},
      {"しゃ by s, i splits off ゃ with its own cell and guide", "しゃ", "si", sya_split},
      {"Backspace steps back from ゃ into し", "しゃ", "si\b", Join({sya_split, back_into_shi})},
      {"h, a then switch し to shi and merge both back into しゃ", "しゃ", "si\bha",
       Join({sya_split,
             back_into_shi,
             {ReplaceRomaji(0, "shi")},
             RedLetters(0, 0, 2),
             {"replaceKana(\"kana0\", \"しゃ\")", "removeCell(\"kana1\")", ReplaceRomaji(0, "sha"),
              "removeCell(\"romaji_1\")", "decKanjiColspan(0)"},
             RedLetters(0, 0, 3),
             {Count(2), Red("kana0"), Red("kanji0")}})},
      {"a merge that is not yet the whole syllable waits for its last letter", "しゃ", "si\bya",
       Join({sya_split,
             back_into_shi,
             {"replaceKana(\"kana0\", \"しゃ\")", "removeCell(\"kana1\")", ReplaceRomaji(0, "sya"),
              "removeCell(\"romaji_1\")", "decKanjiColspan(0)"},
             RedLetters(0, 0, 2),
             RedLetters(0, 2, 3),
             {Count(2), Red("kana0"), Red("kanji0")}})},
      {"the split-off kana takes the next free cell number", "しゃしゃ", "silya",
       Join({RedLetters(0, 0, 1),
             {"replaceKana(\"kana0\",\"し\")", ReplaceRomaji(0, "si")},
             RedLetters(0, 0, 2),
             {"insertKana(1,\"ゃ\",\"kana2\")", "insertRomaji(1,\"" + RomajiCell(2, "lya") + "\",\"romaji_2\")",
              "incKanjiColspan(0)", Count(1), Red("kana0")},
             RedLetters(2, 0, 3),
             {Count(2), Red("kana2"), Red("kanji0")}})},
      {"a split whose head is not finished keeps the cursor on it", "っか", "xtuka",
       Join({{"replaceKana(\"kana0\",\"っ\")", ReplaceRomaji(0, "xtu")},
             RedLetters(0, 0, 1),
             {"insertKana(1,\"か\",\"kana1\")", "insertRomaji(1,\"" + RomajiCell(1, "ka") + "\",\"romaji_1\")",
              "incKanjiColspan(0)"},
             RedLetters(0, 1, 3),
             {Count(1), Red("kana0")},
             RedLetters(1, 0, 2),
             {Count(2), Red("kana1"), Red("kanji0")}})},
      {"shi, the second variant of し", "`死`し`", "shi",
       Join({RedLetters(0, 0, 1),
             {ReplaceRomaji(0, "shi")},
             RedLetters(0, 0, 3),
             {Count(1), Red("kana0"), Red("kanji0")}})},
      {"ci, a third variant", "し", "ci",
       Join({{ReplaceRomaji(0, "ci")}, RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}})},
      {"ほんや needs nn", "ほんや", "honya",
       Join({RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}, RedLetters(1, 0, 1)})},
      {"ほんだ takes one n and ignores a second", "ほんだ", "honnda",
       Join({RedLetters(0, 0, 2),
             {Count(1), Red("kana0"), Red("kanji0")},
             RedLetters(1, 0, 1),
             {Count(2), Red("kana1"), Red("kanji1")},
             RedLetters(2, 0, 2),
             {Count(3), Red("kana2"), Red("kanji2")}})},
      {"ん may be typed xn where it shows n", "ほんだ", "hoxn",
       Join({RedLetters(0, 0, 2),
             {Count(1), Red("kana0"), Red("kanji0"), ReplaceRomaji(1, "xn")},
             RedLetters(1, 0, 2),
             {Count(2), Red("kana1"), Red("kanji1")}})},
      {"っか is kka, counted as two", "`切`っか`", "kka",
       Join({RedLetters(0, 0, 3), {Count(2), Red("kana0"), Red("kanji0")}})},
      {"きゃ counts two", "きゃ", "kya", Join({RedLetters(0, 0, 3), {Count(2), Red("kana0"), Red("kanji0")}})},
      {"き counts one", "き", "ki", Join({RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}})},
      {"Backspace at the start of a unit that is not small kana does nothing", "かき", "ka\b",
       Join({RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}})},
      {"Backspace inside a unit turns its last letter black", "きゃ", "ky\b\b\b",
       Join({RedLetters(0, 0, 2), {Black("romaji0_1"), Black("romaji0_0")}})},
      {"capitals never match", "か", "KA", {}},
      {"a key typed ahead of the cursor never matches", "か", "a", {}},
      {"a wrong key is ignored", "か", "kqa", Join({RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}})},
      {"a reading that ends in っ is finished by the small kana", "`熱`あっ`", "axtu",
       Join({RedLetters(0, 0, 1),
             {Count(1), Red("kana0"), ReplaceRomaji(1, "xtu")},
             RedLetters(1, 0, 3),
             {Count(2), Red("kana1"), Red("kanji0")}})},
      {"units of two segments are never merged", "`死`し`ゃ", "sya", Join({RedLetters(0, 0, 1)})},
      {"the next question follows and the count goes on", "か\r\nき", "kaki",
       Join(
           {RedLetters(0, 0, 2),
            {Count(1), Red("kana0"), Red("kanji0"), "clearAll()", Kana(0, 0, "き"), Kanji(0, "き", 1), Romaji(0, "ki")},
            RedLetters(0, 0, 2),
            {Count(2), Red("kana0"), Red("kanji0")}})},
      {"keys after the last question are ignored", "か", "kaka\b",
       Join({RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}})},
      // An empty line could never be finished: it is passed over.
      {"an empty question is passed over", "\r\nか", "ka\b",
       Join({RedLetters(0, 0, 2), {Count(1), Red("kana0"), Red("kanji0")}})},
      {"Backspace steps back over an empty segment", "`死`し``空``ゃ", "si\bi",
       Join({RedLetters(0, 0, 2),
             {Count(1), Red("kana0"), Red("kanji0"), Red("kanji1")},
             {Black("romaji0_1"), Black("kana0"), Count(0), Black("kanji1"), Black("kanji0")},
             RedLetters(0, 1, 2),
             {Count(1), Red("kana0"), Red("kanji0"), Red("kanji1")}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.questions);
    EXPECT_EQ(Type(c.keys), c.scripts);
  }
}

TEST_F(TypingRomajiTest, KeysBeforeTheFirstQuestionAreIgnored) {
  HttpResources->Put("item/R/RomTbl.txt", ReadFixture("RomTbl.txt"));
  PutItem("item/R/questions.txt", "-\r\nか");
  engine_ = std::make_unique<TTypingRomaji>(window_, "R");
  EXPECT_TRUE(Type("ka").empty());
  window_.FireOneShot();
  EXPECT_EQ(engine_->TypeCount(), 0);
}

TEST_F(TypingRomajiTest, AQuestionIsCutToTheArraysAndASplitBeyondThemIsRefused) {
  auto repeat = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  struct Case {
    const char* what;
    std::string line;
    size_t segments, units;
    bool logged;
  };
  const Case cases[] = {
      {"1001 plain kana", repeat("か", 1001), 1000, 1000, true},
      {"one reading of 1001 units", "`長`" + repeat("か", 1001) + "`", 0, 0, true},
      {"999 units and a segment of two", repeat("か", 999) + "`終`かか`", 999, 999, true},
      {"1000 units", "`長`" + repeat("しゃ", 1000) + "`", 1, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t seen = LogMessages().size();
    Start(c.line);
    const TTypingQuestion& q = engine_->Question();
    EXPECT_EQ(q.SegmentTexts.size(), c.segments);
    EXPECT_EQ(q.UnitKana.size(), c.units);
    auto log = LogMessages();
    bool logged = std::any_of(log.begin() + static_cast<long>(seen), log.end(), [](const std::string& line) {
      return line.starts_with("TTypingRomaji.SetQuestion(E): 問題の長さチェック");
    });
    EXPECT_EQ(logged, c.logged);
  }
  // With 1000 units a split would make 1001: the key is refused and logged.
  EXPECT_EQ(Type("si"), RedLetters(0, 0, 1));
  EXPECT_EQ(engine_->Question().UnitKana.size(), 1000u);
  EXPECT_EQ(LogMessages().back(),
            "TTypingRomaji.Split(E): 単位数のチェック(最大1000、超える分割はしない) 状態チェック単位数:=1000 =>NG");
  // One unit fewer, and the split is made.
  Start("`長`" + repeat("しゃ", 999) + "`");
  Type("si");
  EXPECT_EQ(engine_->Question().UnitKana.size(), 1000u);
  EXPECT_EQ(engine_->TypeCount(), 1);
}

// Random questions of an item's kana and question lines, on its key table,
// typed with random keys (the guide, other variants, wrong keys, capitals,
// Backspaces) and then with the guide the page shows. The parameter is the
// item's folder: the test item's, and the demo's that candidates meet.
class RomajiPropertyTest : public TypingRomajiTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TypingRomajiTest::SetUp();
    item_ = GetParam();
    Start("");
    for (const TRomTblEntry& entry : engine_->RomTbl())
      if (!entry.Kana.empty()) table_.push_back(entry);
    // The kana whose units split, merge and double, as far as the table
    // has them (so that they meet across piece boundaries too).
    for (const char* kana : {"し", "ゃ", "っ", "ん", "か", "や", "き", "ょ", "ッ", "シ", "ャ"})
      if (!engine_->RomajiLookup(platform::Utf8ToUtf16(kana)).Input1.empty()) tricky_.push_back(kana);
    ReadQuestionPieces();
  }

  // The item's question lines, and their pieces: plain runs of kana and
  // annotated words ("`漢字`かんじ`").
  void ReadQuestionPieces() {
    std::istringstream text(platform::Cp932ToUtf8(ReadFixture("questions.txt", item_)));
    std::string line;
    std::getline(text, line);  // the file's first line is no question
    while (std::getline(text, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      lines_.push_back(line);
      std::vector<std::string> parts;
      std::istringstream fields(line);
      for (std::string part; std::getline(fields, part, '`');) parts.push_back(part);
      for (size_t i = 0; i < parts.size(); i += 3) {
        if (!parts[i].empty()) pieces_.push_back(parts[i]);
        if (i + 2 < parts.size()) pieces_.push_back("`" + parts[i + 1] + "`" + parts[i + 2] + "`");
      }
    }
    ASSERT_FALSE(lines_.empty());
  }

  template <typename T>
  const T& Any(const std::vector<T>& from) {
    return from[static_cast<size_t>(Pick(0, static_cast<int>(from.size()) - 1))];
  }

  // Now and then one of the item's own lines; otherwise one to six pieces:
  // one of the item's, or a plain or annotated piece of one to four kana of
  // the table or half the time of the tricky kana, now and then an
  // annotated piece with no reading. At least one kana in all, so that
  // there is something to type.
  std::string RandomLine() {
    if (Pick(0, 9) == 0) return Any(lines_);
    std::string line;
    bool any_kana = false;
    int pieces = Pick(1, 6);
    for (int i = 0; i < pieces || !any_kana; ++i) {
      if (Pick(0, 3) == 0) {
        line += Any(pieces_);
        any_kana = true;
        continue;
      }
      int kind = Pick(0, 19);
      bool tricky = Pick(0, 1) == 0;
      std::string reading;
      for (int n = kind == 0 ? 0 : Pick(1, 4); n > 0; --n)
        reading += tricky ? Any(tricky_) : platform::Utf16ToUtf8(Any(table_).Kana);
      any_kana = any_kana || !reading.empty();
      line += kind < 12 && !reading.empty() ? reading : "`語" + std::to_string(i) + "`" + reading + "`";
    }
    return line;
  }

  // A key a candidate might press at this point of the question.
  uint8_t RandomKey() {
    const TTypingQuestion& q = engine_->Question();
    int kind = Pick(0, 19);
    if (kind < 7) return static_cast<uint8_t>(page_.NextGuideLetter());
    if (kind < 10) return 8;
    if (kind < 11) return static_cast<uint8_t>(Pick('A', 'Z'));
    if (kind < 12) return static_cast<uint8_t>("-,.'"[Pick(0, 3)]);
    size_t u = static_cast<size_t>(engine_->UnitIndex());
    if (kind < 16 || u >= q.UnitKana.size()) return static_cast<uint8_t>(Pick('a', 'z'));
    // A letter, at the cursor's place, of an input the engine might switch
    // to: a variant of the unit, of its first kana (a split) or of the unit
    // and the next one together (a merge).
    std::vector<std::u16string> texts{q.UnitKana[u], q.UnitKana[u].substr(0, 1)};
    if (u + 1 < q.UnitKana.size()) texts.push_back(q.UnitKana[u] + q.UnitKana[u + 1]);
    std::vector<std::string> inputs;
    for (const std::u16string& text : texts) {
      TRomTblEntry entry = engine_->RomajiLookup(text);
      for (const std::string* input : {&entry.Input1, &entry.Input2, &entry.Input3})
        if (!input->empty()) inputs.push_back(*input);
    }
    if (inputs.empty()) return static_cast<uint8_t>(Pick('a', 'z'));
    const std::string& input = inputs[static_cast<size_t>(Pick(0, static_cast<int>(inputs.size()) - 1))];
    return static_cast<uint8_t>(input[std::min(input.size() - 1, static_cast<size_t>(engine_->KeyIndex()))]);
  }

  // Presses a key, runs its page calls on the page and checks the engine
  // against the page.
  void Press(uint8_t key) {
    typed_ += key == 8 ? std::string("\\b") : std::string(1, static_cast<char>(key));
    window_.Take();
    engine_->KeyPress(key);
    for (const std::string& script : window_.Take()) {
      page_.Run(script);
      ++calls_[script.substr(0, script.find('('))];
    }
    CheckInStep();
  }

  // The unit lists, the cell map and the segment counts agree with each
  // other and with the page, and every index is inside its bounds.
  void CheckInStep() {
    if (engine_->QuestionIndex() == -1) return;
    const TTypingQuestion& q = engine_->Question();
    SCOPED_TRACE("keys " + typed_);
    size_t n = q.UnitKana.size(), segments = q.SegmentReadings.size();
    ASSERT_EQ(q.UnitKeys.size(), n);
    ASSERT_LE(n, 1000u);
    ASSERT_EQ(engine_->CellMap().size(), 1000u);
    ASSERT_EQ(engine_->SegmentUnits().size(), 1000u);
    const std::vector<int>& units = engine_->SegmentUnits();
    ASSERT_EQ(std::accumulate(units.begin(), units.begin() + static_cast<long>(segments), size_t{0}), n);
    EXPECT_EQ(std::accumulate(q.UnitKana.begin(), q.UnitKana.end(), std::u16string()),
              std::accumulate(q.SegmentReadings.begin(), q.SegmentReadings.end(), std::u16string()));
    ASSERT_EQ(page_.kana.size(), n);
    ASSERT_EQ(page_.guides.size(), n);
    ASSERT_EQ(page_.kanji.size(), segments);
    int u = engine_->UnitIndex(), p = engine_->KeyIndex(), s = engine_->SegmentIndex();
    ASSERT_GE(u, 0);
    ASSERT_LT(u, static_cast<int>(n));  // the question is not finished
    ASSERT_GE(p, 0);
    ASSERT_LT(p, std::max<int>(1, static_cast<int>(q.UnitKeys[static_cast<size_t>(u)].size())));
    ASSERT_GE(s, 0);
    ASSERT_LT(s, static_cast<int>(segments));
    EXPECT_EQ(std::accumulate(units.begin(), units.begin() + s, 0) + engine_->SegmentDone(), u);
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE("unit " + std::to_string(i));
      bool done = static_cast<int>(i) < u;
      EXPECT_EQ(page_.kana[i].id, engine_->CellMap()[i]);
      EXPECT_EQ(page_.guides[i].id, engine_->CellMap()[i]);
      EXPECT_EQ(page_.kana[i].text, platform::Utf16ToUtf8(q.UnitKana[i]));
      EXPECT_EQ(page_.kana[i].red, done);
      std::string letters;
      for (size_t l = 0; l < page_.guides[i].letters.size(); ++l) {
        letters += page_.guides[i].letters[l].text;
        EXPECT_EQ(page_.guides[i].letters[l].red, done || (static_cast<int>(i) == u && static_cast<int>(l) < p));
      }
      EXPECT_EQ(letters, q.UnitKeys[i]);
      if (done) count += static_cast<int>(q.UnitKana[i].size());
    }
    for (size_t j = 0; j < segments; ++j) {
      EXPECT_EQ(page_.kanji[j].span, units[j]) << "segment " << j;
      EXPECT_EQ(page_.kanji[j].red, static_cast<int>(j) < s) << "segment " << j;
    }
    EXPECT_EQ(engine_->TypeCount(), count);
    EXPECT_EQ(page_.count, count);
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937 random_{14};
  std::vector<TRomTblEntry> table_;
  std::vector<std::string> tricky_, lines_, pieces_;
  RomajiPage page_;
  std::string typed_;
  // Page calls made by keys, by function name.
  std::map<std::string, int> calls_;
};

TEST_P(RomajiPropertyTest, TheArraysStayInStepAndTheGuideShownAlwaysFinishesTheQuestion) {
  for (int round = 0; round < 1000 && !HasFailure(); ++round) {
    std::string line = RandomLine();
    SCOPED_TRACE("question " + line);
    Start(line);
    page_ = RomajiPage();
    typed_.clear();
    for (const std::string& script : window_.Take()) page_.Run(script);
    CheckInStep();
    for (int i = 0; i < 80 && engine_->QuestionIndex() != -1 && !HasFailure(); ++i) Press(RandomKey());
    // Then the candidate follows the guide.
    for (int i = 0; i < 2000 && engine_->QuestionIndex() != -1 && !HasFailure(); ++i) {
      char next = page_.NextGuideLetter();
      ASSERT_NE(next, 0) << "no guide letter left, keys " << typed_;
      Press(static_cast<uint8_t>(next));
    }
    EXPECT_EQ(engine_->QuestionIndex(), -1) << "keys " << typed_;
  }
  // The keys went through every kind of change: variant switches, splits,
  // merges and steps back into a finished unit.
  for (const char* call : {"replaceRomaji", "insertKana", "removeCell", "turnBlack", "decKanjiColspan"})
    EXPECT_GE(calls_[call], 10) << call;
}

INSTANTIATE_TEST_SUITE_P(Items, RomajiPropertyTest, testing::Values(kTestItem, kDemoItem),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param == kTestItem ? "TestItem" : "DemoItem");
                         });

}  // namespace
