// The engine frame: reading the item files, ordering the questions, the
// count at once and the first question a second later.

#include <algorithm>

#include "TypingFixture.h"
#include "typing/TypingHandlerEn.h"
#include "typing/TypingHandlerKana.h"

using testing_support::TypingFixture;

namespace {

// One key-table line given as code page 932 bytes, with the kana expected in UTF-16 and up to
// three backquote-separated inputs.
struct RomTblCase {
  const char* what;
  std::string line;  // code page 932 bytes
  std::u16string kana;
  std::string input1, input2, input3;
};

class RomTblLineTest : public ::testing::TestWithParam<RomTblCase> {};

TEST_P(RomTblLineTest, Fields) {
  const RomTblCase& c = GetParam();
  // In these cases a field counts only when a backquote closes it. "ka`ca" yields only ka, and a
  // fourth closed field is dropped. A line with no backquote gives an empty kana.
  TRomTblEntry e = TTyping::ParseRomTblLine(c.line);
  EXPECT_EQ(e.Kana, c.kana);
  EXPECT_EQ(e.Input1, c.input1);
  EXPECT_EQ(e.Input2, c.input2);
  EXPECT_EQ(e.Input3, c.input3);
}

// か is 82 A9; チ is 83 60, whose second byte is a backquote.
INSTANTIATE_TEST_SUITE_P(
    Quirks, RomTblLineTest,
    ::testing::Values(RomTblCase{"three inputs", "\x82\xa9`ka`ca`", u"か", "ka", "ca", ""},
                      RomTblCase{"last backquote missing", "\x82\xa9`ka`ca", u"か", "ka", "", ""},
                      RomTblCase{"all four closed", "\x82\xa9`ka`ca`kha`", u"か", "ka", "ca", "kha"},
                      RomTblCase{"no backquote at all", "\x82\xa9", u"", "", "", ""},
                      RomTblCase{"empty first input", "\x82\xa9``ca`", u"か", "", "ca", ""},
                      RomTblCase{"backquote inside a double-byte character", "\x83\x60`ti`", u"チ", "ti", "", ""},
                      RomTblCase{"half-width key", "\x82\xa9`\xb6`", u"か", "\xb6", "", ""}),
    [](const auto& info) {
      // Turns each case's description into its test name by replacing every non-alphanumeric
      // character with '_'. For example, "three inputs" becomes three_inputs.
      std::string name = info.param.what;
      std::replace_if(name.begin(), name.end(), [](char ch) { return !isalnum(static_cast<unsigned char>(ch)); }, '_');
      return name;
    });

class TypingFrameTest : public TypingFixture {};

TEST_F(TypingFrameTest, ItemLinesEndAtCrLfOrLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Lines split at CRLF or at LF alone. A final terminator adds no empty line, an empty file gives
  // no lines, and "\r\n" gives one empty line.
  for (const Case& c : {Case{"", {}}, Case{"a\r\nb", {"a", "b"}}, Case{"a\nb\r\n", {"a", "b"}},
                        Case{"a\r\n\r\n", {"a", ""}}, Case{"\r\n", {""}}}) {
    SCOPED_TRACE(c.bytes);
    HttpResources->Put("item/X/questions.txt", c.bytes);
    EXPECT_EQ(TTyping::ReadItemLines("item/X/questions.txt"), c.lines);
  }
  // Reading a file that is not among the HTTP resources throws std::runtime_error.
  EXPECT_THROW(TTyping::ReadItemLines("item/X/none.txt"), std::runtime_error);
}

TEST_F(TypingFrameTest, TheLastTableLineIsNeverAnEntryButKeepsItsSlot) {
  // The last table line is not parsed even though it is well formed. Its slot stays as an empty
  // entry, so the table still has three entries.
  PutItem("item/K/RomTbl_kana.txt", "か`ｶ`\r\nき`ｷ`\r\nく`ｸ`");
  PutItem("item/K/questions.txt", "-\r\nく");
  TTypingKana engine(window_, "K");
  ASSERT_EQ(engine.RomTbl().size(), 3u);
  EXPECT_EQ(engine.RomTbl()[1].Kana, u"き");
  EXPECT_EQ(engine.RomTbl()[2].Kana, u"");
  EXPECT_EQ(engine.RomTbl()[2].Input1, "");
  // く has no entry, so its unit has no key.
  window_.FireOneShot();
  // The question "く" matches no parsed entry, so its one unit gets an empty key.
  EXPECT_EQ(engine.Question().UnitKeys, std::vector<std::string>{""});
}

TEST_F(TypingFrameTest, ADashFirstLineKeepsTheOrderAndIsNeverShown) {
  // A first line of "-" is removed and keeps the remaining order whatever the seed.
  auto lines = TTyping::OrderQuestions({"-", "one", "two", "three"}, 7);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  // Only a first line of exactly "-" counts.
  EXPECT_EQ(TTyping::OrderQuestions({"- ", "x"}, 0).size(), 2u);
}

TEST_F(TypingFrameTest, TheShuffleLeavesNoLineInPlace) {
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back("q" + std::to_string(i));
  for (uint64_t seed : {0ull, 1ull, 42ull, 0x123456789abcull}) {
    SCOPED_TRACE(seed);
    auto shuffled = TTyping::OrderQuestions(lines, seed);
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), lines.begin()));
    // No line may stay at its original index, and the same seed gives the same order. With two
    // lines the only such order is the swap. A single line cannot move.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(shuffled[i], lines[i]);
    EXPECT_EQ(TTyping::OrderQuestions(lines, seed), shuffled);  // the seed fixes the order
  }
  EXPECT_EQ(TTyping::OrderQuestions({"a", "b"}, 3), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(TTyping::OrderQuestions({"a"}, 3), std::vector<std::string>{"a"});
}

TEST_F(TypingFrameTest, EachLoadDrawsANewSeed) {
  PutItem("item/E/questions_en.txt", "a\r\nb\r\nc\r\nd\r\ne\r\nf");
  std::vector<uint64_t> seeds{5, 99};
  size_t draws = 0;
  // SeedSource is called once for each engine built. The draws counter shows one call for each of
  // the two constructions.
  TTyping::SeedSource = [&] { return seeds[draws++]; };
  TTypingEn first(window_, "E");
  TTypingEn second(window_, "E");
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(first.Questions(), TTyping::OrderQuestions({"a", "b", "c", "d", "e", "f"}, 5));
  EXPECT_EQ(second.Questions(), TTyping::OrderQuestions({"a", "b", "c", "d", "e", "f"}, 99));
}

TEST_F(TypingFrameTest, TheCountComesAtOnceAndTheFirstQuestionOneSecondLater) {
  PutItem("item/E/questions_en.txt", "-\r\nab\r\ncd");
  TTypingEn engine(window_, "E");
  // The constructor posts typecount 0 at once and arms a single 1000 ms one-shot. Firing it posts
  // clearAll and the cells, and the question index becomes 0.
  EXPECT_EQ(window_.Take(), std::vector<std::string>{"cmd(typecount,0)"});
  EXPECT_EQ(window_.one_shot_ms, 1000u);
  window_.FireOneShot();
  EXPECT_EQ(window_.Take(), (std::vector<std::string>{"cmd(clearAll)", "addRomaji(\"romaji0\",\"a\")",
                                                      "addRomaji(\"romaji1\",\"b\")"}));
  EXPECT_EQ(engine.QuestionIndex(), 0);
}

TEST_F(TypingFrameTest, AMissingItemFailsTheEngine) {
  PutItem("item/K/questions.txt", "-\r\nか");
  PutItem("item/T/RomTbl_kana.txt", "か`ｶ`\r\n");
  // Each missing file makes the constructor throw before the one-shot timer is armed. TTypingEn on
  // K fails because there is no questions_en.txt.
  EXPECT_THROW(TTypingKana(window_, "K"), std::runtime_error);  // no key table
  EXPECT_THROW(TTypingKana(window_, "T"), std::runtime_error);  // no questions
  EXPECT_THROW(TTypingEn(window_, "K"), std::runtime_error);
  EXPECT_FALSE(window_.one_shot);
}

TEST_F(TypingFrameTest, AReleasedEngineIgnoresItsPendingFirstQuestion) {
  PutItem("item/E/questions_en.txt", "-\r\nab");
  auto engine = std::make_unique<TTypingEn>(window_, "E");
  window_.Take();
  // The engine is destroyed while its first-question timer is still pending. Firing the timer
  // afterwards must post nothing.
  engine.reset();
  window_.FireOneShot();
  EXPECT_TRUE(window_.Take().empty());
}

TEST_F(TypingFrameTest, AnEmptyQuestionFileShowsNothingAndIgnoresKeys) {
  PutItem("item/E/questions_en.txt", "");
  TTypingEn engine(window_, "E");
  window_.FireOneShot();
  // With no questions the index stays -1. Each key press only posts typecount 0 again, and no cell
  // turns red.
  EXPECT_EQ(engine.QuestionIndex(), -1);
  engine.KeyPress('a');
  engine.KeyPress('b');
  EXPECT_EQ(window_.Take(), (std::vector<std::string>{"cmd(typecount,0)", "cmd(clearAll)", "cmd(typecount,0)",
                                                      "cmd(typecount,0)"}));
}

}  // namespace
