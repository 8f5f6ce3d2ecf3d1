// The English engine: one cell per character, every character exact, the
// set starting again after its last question.

#include "TypingFixture.h"
#include "typing/TypingHandlerEn.h"

using testing_support::TypingFixture;
using Scripts = std::vector<std::string>;

namespace {

// The English engine's container is romajiN; `shown` is the text already escaped for the script
// string.
std::string Cell(int i, const std::string& shown) {
  return "addRomaji(\"romaji" + std::to_string(i) + "\",\"" + shown + "\")";
}
std::string Red(int i) { return "turnRed(\"romaji" + std::to_string(i) + "\")"; }
std::string Count(int n) { return "cmd(typecount," + std::to_string(n) + ")"; }

// Start may be called again within a test, replacing the engine. The item's first line is "-",
// which is never a question, and firing the one-shot shows the first question.
class TypingEnTest : public TypingFixture {
 protected:
  TTypingEn& Start(const std::string& questions) {
    PutItem("item/E/questions_en.txt", "-\r\n" + questions);
    engine_ = std::make_unique<TTypingEn>(window_, "E");
    window_.FireOneShot();
    return *engine_;
  }
  Scripts Type(const std::string& keys) { return PressKeys(*engine_, keys); }
  std::unique_ptr<TTypingEn> engine_;
};

// Only the first line shows. A space becomes &nbsp;, and a quote, a backslash and a lone CR are
// escaped so that the script's string stays whole.
TEST_F(TypingEnTest, EachCharacterIsACellAndASpaceShowsAsNbsp) {
  Start("a b\r\nx");
  EXPECT_EQ(window_.Take(), (Scripts{Count(0), "cmd(clearAll)", Cell(0, "a"), Cell(1, "&nbsp;"), Cell(2, "b")}));
  Start("say \"hi\\\"");
  EXPECT_EQ(window_.Take(), (Scripts{Count(0), "cmd(clearAll)", Cell(0, "s"), Cell(1, "a"), Cell(2, "y"),
                                     Cell(3, "&nbsp;"), Cell(4, "\\\""), Cell(5, "h"), Cell(6, "i"),
                                     Cell(7, "\\\\"), Cell(8, "\\\"")}));
  Start("a\rb");  // a lone CR inside a line stays inside the script's string
  EXPECT_EQ(window_.Take(), (Scripts{Count(0), "cmd(clearAll)", Cell(0, "a"), Cell(1, "\\r"), Cell(2, "b")}));
}

TEST_F(TypingEnTest, KeySequences) {
  struct Case {
    const char* what;
    std::string questions;
    std::string keys;
    Scripts scripts;
  };
  // A wrong key sends the unchanged count again, as Count(0) after A shows. In "abz", a finishes
  // question a with count 1 and b shows; b gives count 2. z after the last question sends Count(2)
  // again and shows a without counting.
  const Case cases[] = {
      {"the space is a key of its own", "a b\r\nx", "a b",
       {Red(0), Count(1), Red(1), Count(2), Red(2), Count(3), "clearAll()", Cell(0, "x")}},
      {"a capital is wrong where a small letter is due", "ab", "Aa", {Count(0), Red(0), Count(1)}},
      {"Backspace never turns a cell back", "ab", "a\b\bb", {Red(0), Count(1), Red(1), Count(2)}},
      {"a key typed ahead is wrong", "ab", "b", {Count(0)}},
      {"the key after the last question shows the first again, uncounted", "a\r\nb", "abz",
       {Red(0), Count(1), "clearAll()", Cell(0, "b"), Red(0), Count(2), Count(2), "clearAll()", Cell(0, "a")}},
      {"an empty line is passed by the next key", "\r\na", "qa", {Count(0), "clearAll()", Cell(0, "a"), Red(0), Count(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.questions);
    EXPECT_EQ(Type(c.keys), c.scripts);
  }
}

// After the last question the index is -1; the next key only restarts at question 0, with the
// count sent unchanged, and the key after that is typed.
TEST_F(TypingEnTest, TheIndexIsMinusOneAfterTheLastQuestion) {
  Start("a");
  Type("a");
  EXPECT_EQ(engine_->QuestionIndex(), -1);
  EXPECT_EQ(Type("a"), (Scripts{Count(1), "clearAll()", Cell(0, "a")}));
  EXPECT_EQ(engine_->QuestionIndex(), 0);
  EXPECT_EQ(Type("a"), (Scripts{Red(0), Count(2)}));
}

}  // namespace
