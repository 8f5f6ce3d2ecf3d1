// The kana engine: the cells each question line gives, and what each key
// sequence makes the page do.

#include <algorithm>

#include "TypingFixture.h"
#include "typing/TypingHandlerKana.h"

using testing_support::TypingFixture;
using testing_support::Kana;
using testing_support::Kanji;
using testing_support::Red;
using Scripts = std::vector<std::string>;

namespace {

// A small JIS kana table; its last line is never an entry.
const char kTable[] =
    "か`ｶ`\r\nは`ﾊ`\r\nん`ﾝ`\r\nを`ｦ`\r\nに`ﾆ`\r\nほ`ﾎ`\r\nこ`ｺ`\r\nう`ｳ`\r\nあ`ｱ`\r\nい`ｲ`\r\n"
    "゛`ﾞ`\r\n゜`ﾟ`\r\nend";


// Each Start stores the table and the questions again, then builds a new engine on item K.
class TypingKanaTest : public TypingFixture {
 protected:
  // An engine on `questions` (one per line, in order), its first question shown.
  TTypingKana& Start(const std::string& questions) {
    // Each table line is a kana and its key between backquotes; a kana with no line, such as え,
    // cannot be typed.
    PutItem("item/K/RomTbl_kana.txt", kTable);
    PutItem("item/K/questions.txt", "-\r\n" + questions);
    engine_ = std::make_unique<TTypingKana>(window_, "K");
    window_.FireOneShot();
    return *engine_;
  }
  // Keys written as half-width kana (UTF-8), \b for Backspace, ~ for Shift+0.
  Scripts Type(const std::string& keys) {
    // The text is converted to code page 932 first and then ~ becomes byte 0xFF, which the tests
    // use for Shift+0.
    std::string bytes = platform::Utf8ToCp932(keys);
    std::replace(bytes.begin(), bytes.end(), '~', '\xff');
    return PressKeys(*engine_, bytes);
  }
  std::unique_ptr<TTypingKana> engine_;
};

// A line is plain kana, each its own one-cell segment, or `kanji`reading` pieces. A voiced kana
// gives two cells, its base and the mark, so ご has span 2. An empty reading gives span 0, and that
// kanji turns red at once.
TEST_F(TypingKanaTest, EachLineGivesItsCells) {
  struct Case {
    const char* line;
    Scripts scripts;
  };
  const Case cases[] = {
      {"`日本`にほん`ご",
       {Kana(0, "に"), Kana(1, "ほ"), Kana(2, "ん"), Kanji(0, "日本", 3), Kana(3, "こ"), Kana(4, "゛"),
        Kanji(1, "ご", 2)}},
      {"ぱ", {Kana(0, "は"), Kana(1, "゜"), Kanji(0, "ぱ", 2)}},
      {"あいう", {Kana(0, "あ"), Kanji(0, "あ", 1), Kana(1, "い"), Kanji(1, "い", 1), Kana(2, "う"), Kanji(2, "う", 1)}},
      {"ヴ", {Kana(0, "ヴ"), Kanji(0, "ヴ", 1)}},  // not split
      {"", {}},
      // A segment with an empty reading has nothing to type and is done at once.
      {"`漢``か", {Kanji(0, "漢", 0), Kana(0, "か"), Kanji(1, "か", 1), Red("kanji0")}},
      // Text of the file cannot end the script's string.
      {"`\"A\\`あ`", {Kana(0, "あ"), Kanji(0, "\\\"A\\\\", 1)}},
      // A piece cut short takes what is there.
      {"`漢`か", {Kana(0, "か"), Kanji(0, "漢", 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Start(c.line);
    ExpectFirstQuestion(c.scripts);
  }
}

// ka_done is the whole page output for a one-か question that ends after its single key.
TEST_F(TypingKanaTest, KeySequences) {
  struct Case {
    const char* what;
    std::string questions;
    std::string keys;
    Scripts scripts;
  };
  const Scripts ka_done{"cmd(typecount,1)", Red("kana0"), Red("kanji0")};
  // In the last case, か finishes the first question. The empty line is cleared and passed, and
  // `漢`` shows only a span-0 kanji that is done at once; only then does う show and count 2.
  const Case cases[] = {
      {"が is two keys and counts once", "が", "ｶﾞ", {"cmd(typecount,1)", Red("kana0"), Red("kana1"), Red("kanji0")}},
      {"ぱ is は and the semi-voiced mark", "ぱ", "ﾊﾟ", {"cmd(typecount,1)", Red("kana0"), Red("kana1"), Red("kanji0")}},
      {"a mark typed first does nothing", "が", "ﾞ", {}},
      {"を is Shift+0, not its table key", "を", "ｦ~", ka_done},
      {"a wrong key does nothing", "か", "ｱkｶ", ka_done},
      {"Backspace never reopens a finished unit", "かう", "ｶ\bｳ",
       {"cmd(typecount,1)", Red("kana0"), Red("kanji0"), "cmd(typecount,2)", Red("kana1"), Red("kanji1")}},
      {"Backspace at the start of a unit does nothing", "か", "\b", {}},
      {"the kanji turns red with its last kana", "`日本`にほん`", "ﾆﾎﾝ",
       {"cmd(typecount,1)", Red("kana0"), "cmd(typecount,2)", Red("kana1"), "cmd(typecount,3)", Red("kana2"),
        Red("kanji0")}},
      {"the next question follows and the count goes on", "か\r\nう", "ｶｳ",
       {"cmd(typecount,1)", Red("kana0"), Red("kanji0"), "clearAll()", Kana(0, "う"), Kanji(0, "う", 1),
        "cmd(typecount,2)", Red("kana0"), Red("kanji0")}},
      {"keys after the last question are ignored", "か", "ｶｶ\b~", ka_done},
      {"a kana without a table entry cannot be typed", "えか", "ｴｶ", {}},
      // An empty line could never be finished: it is passed over.
      {"an empty first question is passed over", "\r\nか", "ｶ", ka_done},
      {"an empty question between two is passed over", "か\r\n\r\n`漢``\r\nう", "ｶｳ",
       {"cmd(typecount,1)", Red("kana0"), Red("kanji0"), "clearAll()", "clearAll()", Kanji(0, "漢", 0),
        Red("kanji0"), "clearAll()", Kana(0, "う"), Kanji(0, "う", 1), "cmd(typecount,2)", Red("kana0"),
        Red("kanji0")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.questions);
    EXPECT_EQ(Type(c.keys), c.scripts);
  }
}

// Before the one-shot fires there is no question, so a key sends nothing and counts nothing.
TEST_F(TypingKanaTest, KeysBeforeTheFirstQuestionAreIgnored) {
  PutItem("item/K/RomTbl_kana.txt", kTable);
  PutItem("item/K/questions.txt", "-\r\nか");
  engine_ = std::make_unique<TTypingKana>(window_, "K");
  EXPECT_TRUE(Type("ｶ").empty());
  window_.FireOneShot();
  EXPECT_EQ(engine_->TypeCount(), 0);
}

// The arrays hold at most 1000 cells. 1001 plain か keep 1000 segments, while one reading of 1001
// kana cannot fit and leaves none. 999 か and が need 1001 cells, so が is left out and 999 segments
// remain.
TEST_F(TypingKanaTest, AQuestionEndsWithTheLastSegmentThatFitsTheArrays) {
  struct Case {
    const char* what;
    std::string line;
    size_t segments;
  };
  std::string ka1001;
  for (int i = 0; i < 1001; ++i) ka1001 += "か";
  std::string ka999;
  for (int i = 0; i < 999; ++i) ka999 += "か";
  const Case cases[] = {
      {"1001 plain kana", ka1001, 1000},
      {"one reading of 1001 kana", "`長`" + ka1001 + "`", 0},
      {"999 kana and a voiced one", ka999 + "が", 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.line);
    Scripts scripts = window_.Take();
    // rfind at position 0 only tests whether a script starts with addKanji.
    size_t kanji = std::count_if(scripts.begin(), scripts.end(), [](auto& s) { return s.rfind("addKanji", 0) == 0; });
    EXPECT_EQ(kanji, c.segments);
    EXPECT_EQ(engine_->Question().SegmentTexts.size(), c.segments);
    std::string keys;
    // 1002 keys is more than any case can use, so the count equals the number of segments kept.
    for (int i = 0; i < 1002; ++i) keys += "ｶ";
    Type(keys);
    EXPECT_EQ(engine_->TypeCount(), static_cast<int>(c.segments));
  }
}

}  // namespace
