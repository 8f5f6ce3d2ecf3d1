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

class TypingConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
    site_ = tm_.temp().path() / "site";
    std::filesystem::copy(TESSERA_SOURCE_DIR "/tests/typing/data", site_, std::filesystem::copy_options::recursive);
    std::ofstream(site_ / "index.html") << "<html>typing</html>";
  }

  // The scripts and responses the driver sees, in order.
  std::vector<Json> Run(const std::string& input) {
    std::vector<std::string> args{"tessera", "--browser=console", "-d", site_.string(), "-p",
                                  (tm_.temp().path() / "root").string()};
    auto events = testing_support::RunConsole(
        tm_.temp(), input, [&](int in, int out) { return RunTessera(args, tm_.machine(), in, out); });
    for (const Json& e : events)
      if (e["event"] == "input") input_.push_back(e);
    std::erase_if(events, [](const Json& e) { return e["event"] != "script" && e["event"] != "response"; });
    return events;
  }

  testing_support::TestMachine tm_;
  std::filesystem::path site_;
  std::vector<Json> input_;
};

Json Script(const std::string& text) { return {{"event", "script"}, {"text", text}}; }
Json Reply(const std::string& url, const std::string& body) {
  return {{"event", "response"}, {"url", url}, {"ok", true}, {"body", body}};
}
Json Count(int n) { return Script("if (cmd != null) cmd(\"typecount\"," + std::to_string(n) + ")"); }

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
  auto kana = [](int cell, const std::string& k) {
    return Script("addKana(\"kana_" + std::to_string(cell) + "\",\"<span id=\\\"kana" + std::to_string(cell) +
                  "\\\">" + k + "</span>\",1)");
  };
  auto red = [](const std::string& id) { return Script("turnRed(\"" + id + "\")"); };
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
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i], expected[i]) << i;
  // Tab reached neither the page nor the engine; after appclose the page
  // gets its characters again.
  std::vector<Json> page_input;
  for (const Json& e : input_)
    if (e["message"] == "keydown" || e["message"] == "char") page_input.push_back(e);
  ASSERT_EQ(page_input.size(), 1u);
  EXPECT_EQ(page_input[0]["message"], "char");
  EXPECT_EQ(page_input[0]["code"], 65414);
}

}  // namespace
