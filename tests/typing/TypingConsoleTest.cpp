// A kana typing test taken through the console host: the driver acts as
// the page and the candidate's keyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TestMachine.h"
#include "app/Tessera.h"

using Json = nlohmann::json;

namespace {

// Each test runs the tessera program with its console browser on a copied site. The program's JSON
// event lines are what the checks read.
class TypingConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
    site_ = tm_.temp().path() / "site";
    // index.html is written after the recursive copy, so it replaces any index.html the data
    // folder holds.
    std::filesystem::copy(TESSERA_SOURCE_DIR "/tests/typing/data", site_, std::filesystem::copy_options::recursive);
    std::ofstream(site_ / "index.html") << "<html>typing</html>";
  }

  // The scripts and responses the driver sees, in order.
  std::vector<Json> Run(const std::string& input) {
    std::vector<std::string> args{"tessera", "--browser=console", "-d", site_.string(), "-p",
                                  (tm_.temp().path() / "root").string()};
    // Input events are kept in input_ before the filter drops them, so PageKeys can check them
    // afterwards; input_ grows across Run calls within one test.
    auto events = testing_support::RunConsole(
        tm_.temp(), input, [&](int in, int out) { return RunTessera(args, tm_.machine(), in, out); });
    for (const Json& e : events)
      if (e["event"] == "input") input_.push_back(e);
    // Only scripts sent to the page and responses to its requests stay, in the order they
    // happened.
    std::erase_if(events, [](const Json& e) { return e["event"] != "script" && e["event"] != "response"; });
    return events;
  }

  static void ExpectEvents(const std::vector<Json>& events, const std::vector<Json>& expected) {
    // Asserting the size first stops before any index past the shorter list; each element mismatch
    // is reported with its index.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i], expected[i]) << i;
  }
  // The key-downs and characters that reached the page.
  std::vector<Json> PageKeys() const {
    std::vector<Json> keys;
    for (const Json& e : input_)
      if (e["message"] == "keydown" || e["message"] == "char") keys.push_back(e);
    return keys;
  }

  testing_support::TestMachine tm_;
  std::filesystem::path site_;
  std::vector<Json> input_;
};

Json Script(const std::string& text) { return {{"event", "script"}, {"text", text}}; }
Json Reply(const std::string& url, const std::string& body) {
  return {{"event", "response"}, {"url", url}, {"ok", true}, {"body", body}};
}
// The engine's count script checks that cmd exists before calling it.
Json Count(int n) { return Script("if (cmd != null) cmd(\"typecount\"," + std::to_string(n) + ")"); }
// A kana cell added to the container of `segment`.
Json Kana(int segment, int cell, const std::string& kana) {
  return Script("addKana(\"kana_" + std::to_string(segment) + "\",\"<span id=\\\"kana" + std::to_string(cell) +
                "\\\">" + kana + "</span>\",1)");
}
Json Red(const std::string& id) { return Script("turnRed(\"" + id + "\")"); }
Json Black(const std::string& id) { return Script("turnBlack(\"" + id + "\")"); }
// The letter spans of a guide cell.
std::string Letters(int cell, const std::string& keys) {
  std::string spans;
  for (size_t q = 0; q < keys.size(); ++q)
    spans += "<span id=\\\"romaji" + std::to_string(cell) + "_" + std::to_string(q) + "\\\">" + keys[q] + "</span>";
  return spans;
}
std::string GuideCell(int cell, const std::string& keys) {
  return "<span id=\\\"romaji" + std::to_string(cell) + "\\\">" + Letters(cell, keys) + "</span>";
}
Json Guide(int cell, const std::string& keys) {
  return Script("addRomaji(\"romaji_" + std::to_string(cell) + "\",\"" + GuideCell(cell, keys) + "\")");
}
// The replacement carries only the letter spans, not the outer romajiN span.
Json NewGuide(int cell, const std::string& keys) {
  return Script("replaceRomaji(\"romaji" + std::to_string(cell) + "\",\"" + Letters(cell, keys) + "\")");
}

// Trace: ﾆ and ﾎ finish に and ほ, Tab does nothing, and ﾝ finishes ん and with it kanji0. ｺ alone
// sends nothing; ﾞ completes ご, so count 4 colours kana3, kana4 and kanji1. That finishes the
// question, and the next one, ぱんをかう, is drawn before appclose.
TEST_F(TypingConsoleTest, KanaKeysAsCharLinesColourThePageAndCount) {
  auto events = Run(
      "{\"get\":\"http://cbt/cmd/set/typingmode/2\"}\n"
      "{\"get\":\"http://cbt/cmd/appopen/typing/KANA1\"}\n"
      "{\"wait\":1000}\n"
      "{\"char\":65414}\n"  // ﾆ
      "{\"char\":65422}\n"  // ﾎ
      "{\"keydown\":9}\n"   // Tab
      "{\"char\":65437}\n"  // ﾝ
      "{\"char\":65402}\n"  // ｺ
      "{\"char\":65438}\n"  // ﾞ
      "{\"get\":\"http://cbt/cmd/appclose/typing/false\"}\n"
      "{\"char\":65414}\n"
      "{\"quit\":true}\n");
  // In kana mode each cell is its own container, so the segment and cell numbers are equal.
  auto kana = [](int cell, const std::string& k) { return Kana(cell, cell, k); };
  auto red = Red;
  std::vector<Json> expected{
      Reply("http://cbt/cmd/set/typingmode/2", "true"),
      Count(0),
      Reply("http://cbt/cmd/appopen/typing/KANA1", "true"),
      Script("if (cmd != null) cmd(\"clearAll\")"),
      kana(0, "に"), kana(1, "ほ"), kana(2, "ん"), Script("addKanji(\"kanji0\",\"日本\",3)"),
      kana(3, "こ"), kana(4, "゛"), Script("addKanji(\"kanji1\",\"ご\",2)"),
      Count(1), red("kana0"), Count(2), red("kana1"), Count(3), red("kana2"), red("kanji0"),
      Count(4), red("kana3"), red("kana4"), red("kanji1"),
      Script("clearAll()"),
      kana(0, "は"), kana(1, "゜"), Script("addKanji(\"kanji0\",\"ぱ\",2)"),
      kana(2, "ん"), Script("addKanji(\"kanji1\",\"ん\",1)"),
      kana(3, "を"), Script("addKanji(\"kanji2\",\"を\",1)"),
      kana(4, "か"), Script("addKanji(\"kanji3\",\"か\",1)"),
      kana(5, "う"), Script("addKanji(\"kanji4\",\"う\",1)"),
      Reply("http://cbt/cmd/appclose/typing/false", "true"),
  };
  ExpectEvents(events, expected);
  // Tab reached neither the page nor the engine; after appclose the page
  // gets its characters again.
  std::vector<Json> page_input = PageKeys();
  // Only the ﾆ typed after appclose reached the page; the keys before it went to the engine, and
  // Tab went nowhere.
  ASSERT_EQ(page_input.size(), 1u);
  EXPECT_EQ(page_input[0]["message"], "char");
  EXPECT_EQ(page_input[0]["code"], 65414);
}

// Trace of the second question しゃほんや: s is red on しゃ's sya, and i splits し into si and makes ゃ
// cell 4, the next free id after 0 to 3, so count goes to 5. Backspace steps back into し and the
// count falls to 4. h switches to shi, and a merges the two back into しゃ as sha, so count 6 adds
// both kana. q, Tab and H do nothing, and h starts ほ.
TEST_F(TypingConsoleTest, RomajiKeysAsCharLinesSplitAndMergeTheCellsAndCount) {
  auto events = Run(
      "{\"get\":\"http://cbt/cmd/set/typingmode/1\"}\n"
      "{\"get\":\"http://cbt/cmd/appopen/typing/ROMA1\"}\n"
      "{\"wait\":1000}\n"
      "{\"char\":110}\n"  // 日本 + ご by its guide
      "{\"char\":105}\n"
      "{\"char\":104}\n"
      "{\"char\":111}\n"
      "{\"char\":110}\n"
      "{\"char\":103}\n"
      "{\"char\":111}\n"
      "{\"char\":115}\n"  // し and a new ゃ
      "{\"char\":105}\n"
      "{\"keydown\":8}\n"  // back into し
      "{\"char\":104}\n"  // しゃ again
      "{\"char\":97}\n"
      "{\"char\":113}\n"  // a wrong key
      "{\"keydown\":9}\n"  // Tab
      "{\"char\":72}\n"  // a capital is wrong, h right
      "{\"char\":104}\n"
      "{\"get\":\"http://cbt/cmd/appclose/typing/false\"}\n"
      "{\"char\":111}\n"
      "{\"quit\":true}\n");
  // Before the split the count is 4: ん before g shows the single n, and the three kana of 日本 count
  // one each.
  std::vector<Json> expected{
      Reply("http://cbt/cmd/set/typingmode/1", "true"),
      Count(0),
      Reply("http://cbt/cmd/appopen/typing/ROMA1", "true"),
      Script("if (cmd != null) cmd(\"clearAll\")"),
      Kana(0, 0, "に"), Kana(0, 1, "ほ"), Kana(0, 2, "ん"), Script("addKanji(\"kanji0\",\"日本\",3)"),
      Kana(1, 3, "ご"), Script("addKanji(\"kanji1\",\"ご\",1)"),
      Guide(0, "ni"), Guide(1, "ho"), Guide(2, "n"), Guide(3, "go"),
      Red("romaji0_0"), Red("romaji0_1"), Count(1), Red("kana0"),
      Red("romaji1_0"), Red("romaji1_1"), Count(2), Red("kana1"),
      Red("romaji2_0"), Count(3), Red("kana2"), Red("kanji0"),
      Red("romaji3_0"), Red("romaji3_1"), Count(4), Red("kana3"), Red("kanji1"),
      Script("clearAll()"),
      Kana(0, 0, "しゃ"), Script("addKanji(\"kanji0\",\"社\",1)"),
      Kana(1, 1, "ほ"), Script("addKanji(\"kanji1\",\"ほ\",1)"),
      Kana(2, 2, "ん"), Script("addKanji(\"kanji2\",\"ん\",1)"),
      Kana(3, 3, "や"), Script("addKanji(\"kanji3\",\"や\",1)"),
      Guide(0, "sya"), Guide(1, "ho"), Guide(2, "nn"), Guide(3, "ya"),
      Red("romaji0_0"),
      Script("replaceKana(\"kana0\",\"し\")"), NewGuide(0, "si"), Red("romaji0_0"), Red("romaji0_1"),
      Script("insertKana(1,\"ゃ\",\"kana4\")"),
      Script("insertRomaji(1,\"" + GuideCell(4, "lya") + "\",\"romaji_4\")"),
      Script("incKanjiColspan(0)"), Count(5), Red("kana0"),
      Black("romaji0_1"), Black("kana0"), Count(4),
      NewGuide(0, "shi"), Red("romaji0_0"), Red("romaji0_1"),
      Script("replaceKana(\"kana0\", \"しゃ\")"), Script("removeCell(\"kana4\")"), NewGuide(0, "sha"),
      Script("removeCell(\"romaji_4\")"), Script("decKanjiColspan(0)"),
      Red("romaji0_0"), Red("romaji0_1"), Red("romaji0_2"), Count(6), Red("kana0"), Red("kanji0"),
      Red("romaji1_0"),
      Reply("http://cbt/cmd/appclose/typing/false", "true"),
  };
  ExpectEvents(events, expected);
  // Only the character after appclose reached the page.
  std::vector<Json> page_input = PageKeys();
  // Every key before appclose went to the engine, so the page saw only the final o.
  ASSERT_EQ(page_input.size(), 1u);
  EXPECT_EQ(page_input[0]["code"], 111);
}

}  // namespace
