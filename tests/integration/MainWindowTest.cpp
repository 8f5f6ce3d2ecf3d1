// The whole client with its main window, driven through the console host:
// the start-up the driver sees, keys that pass the input filter, the
// message box, the stopwatch and the orderly close.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "TestMachine.h"
#include "app/Tessera.h"

using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;
namespace fs = std::filesystem;

namespace {

// Each test runs the whole client with the console browser over a start page in a temporary site
// folder and a root folder, feeds it JSON lines, and checks the JSON events it wrote; the static
// helpers below pick out events by kind and keep their order.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
    tm_.temp().Write("site/index.html", "<html>exam</html>");
  }

  // Runs the client over the input lines (one JSON object each).
  std::vector<Json> Run(const std::vector<std::string>& lines) {
    // A newline follows every line, so an empty list gives empty input; the first test still sees
    // the whole start-up from it and an exit status of 0.
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    // "-d" names the site the client serves; "-p" names the root below which Working() finds the
    // client's duvo/data/EXAMPC01 folders.
    std::vector<std::string> args{"tessera", "--browser=console", "-d", tm_.temp().str() + "/site",
                                  "-p",      tm_.temp().str() + "/root"};
    // RunConsole hands the client its input and output descriptors and stores its exit status in
    // status_, which stays -1 until a run ends.
    return testing_support::RunConsole(
        tm_.temp(), input, [&](int in, int out) { return RunTessera(args, tm_.machine(), in, out); }, &status_);
  }

  static std::vector<Json> Only(const std::vector<Json>& events, const std::string& kind) {
    std::vector<Json> out;
    for (const Json& e : events)
      if (e["event"] == kind) out.push_back(e);
    return out;
  }
  // The "text" of every "script" event, that is each script the client ran in the page, in order.
  static std::vector<std::string> Scripts(const std::vector<Json>& events) {
    std::vector<std::string> out;
    for (const Json& e : Only(events, "script")) out.push_back(e["text"]);
    return out;
  }
  // Key codes of "input" events with message "keydown": only the keys that reached the page, so a
  // key the filter holds back is missing here.
  static std::vector<int> PageKeyDowns(const std::vector<Json>& events) {
    std::vector<int> out;
    for (const Json& e : Only(events, "input"))
      if (e["message"] == "keydown") out.push_back(e["code"]);
    return out;
  }

  fs::path Working(const std::string& folder) {
    return tm_.temp().path() / "root" / "duvo" / "data" / "EXAMPC01" / folder;
  }
  std::string LogText() { return ReadFile(Working("log") / "tessera_log_20260115.log"); }

  TestMachine tm_;
  int status_ = -1;
};

// The start-up window changes its two texts once per step; counting the changes with two texts
// gives the nine step names, first and last checked.
TEST_F(MainWindowTest, TheDriverSeesTheStartUpThenTheMainWindowWithItsPage) {
  auto events = Run({});
  EXPECT_EQ(status_, 0);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0]["class"], "TWaitForm");
  EXPECT_EQ(events[0]["action"], "shown");
  std::vector<std::string> steps;
  for (const Json& e : events)
    if (e["event"] == "window" && e["action"] == "changed" && e["texts"].size() == 2) steps.push_back(e["texts"][1]);
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_EQ(steps.front(), "フォルダ初期化");
  EXPECT_EQ(steps.back(), "書き込みチェック etc.");
  // The last six events must be, in this order, the start-up window hidden, the desktop cover
  // shown and placed, the blank page, the start page and the main window shown.
  std::vector<Json> tail(events.end() - 6, events.end());
  EXPECT_EQ(tail[0], Json::parse(R"({"event":"window","action":"hidden","class":"TWaitForm",
                                     "caption":""})"));
  // The desktop cover comes first, and is placed on the desktop.
  const char* cover = R"({"event":"window","action":"shown","class":"TBackGroundForm","caption":"BackGround",
                          "modal":false,"texts":[],"buttons":[]})";
  EXPECT_EQ(tail[1], Json::parse(cover));
  // Placing the cover on the desktop repeats the same window description with action "changed".
  Json placed = Json::parse(cover);
  placed["action"] = "changed";
  EXPECT_EQ(tail[2], placed);
  EXPECT_EQ(tail[3], Json::parse(R"({"event":"navigate","url":"about:blank"})"));
  EXPECT_EQ(tail[4], Json::parse(R"({"event":"navigate","url":"http://cbt/index.html"})"));
  EXPECT_EQ(tail[5], Json::parse(R"({"event":"window","action":"shown","class":"TBaseForm","caption":"examina",
                                     "modal":false,"texts":[],"buttons":[]})"));
}

// Three commands: the cover is closed, shown again, then recoloured; the colour change answers
// with an empty body.
TEST_F(MainWindowTest, TheDriverSeesTheDesktopCoverComeGoAndChangeColour) {
  auto events = Run({R"({"get":"http://cbt/cmd/coverdesktop/false"})", R"({"get":"http://cbt/cmd/coverdesktop/true"})",
                     R"({"get":"http://cbt/cmd/changecolor/2"})"});
  std::vector<std::string> seen;
  for (const Json& e : events)
    if (e["event"] == "window" && e["class"] == "TBackGroundForm") seen.push_back(e["action"]);
  // Shown and placed at the start, closed, shown again, painted.
  EXPECT_EQ(seen, (std::vector<std::string>{"shown", "changed", "hidden", "shown", "changed"}));
  auto responses = Only(events, "response");
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[2]["body"], "");
}

// F5 (116) and Ctrl+Shift+F3 (114) never reach the page, while Backspace (8) arrives once; the log
// line shows the client took the F3 combination as an administrator command.
TEST_F(MainWindowTest, KeysReachThePageOnlyThroughTheInputFilter) {
  auto events = Run({R"({"keydown":116})", R"({"keyup":116})",             // F5: no reload
                     R"({"keydown":8})", R"({"keyup":8})",                 // Backspace edits the page
                     R"({"keydown":16})", R"({"keydown":17})", R"({"keydown":114})",  // Ctrl+Shift+F3
                     R"({"keyup":114})", R"({"keyup":17})", R"({"keyup":16})"});
  std::vector<int> keys = PageKeyDowns(events);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 116), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 8), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 114), 0);
  // Ctrl+Shift+F3 in the page: the desktop cover's hook and the page's
  // filter both answer it.
  EXPECT_EQ(Scripts(events),
            (std::vector<std::string>{"if (cmd != null) cmd(\"mode\",3)", "if (cmd != null) cmd(\"mode\",3)"}));
  // Only the two start-up navigations occur, so F5 caused no reload.
  EXPECT_EQ(Only(events, "navigate").size(), 2u);  // about:blank and the start page, nothing after
  EXPECT_NE(LogText().find("]TExam:管理者モードコマンドを受け取りました\r\n"), std::string::npos);
}

// The caption and the "I"-prefixed text are URL-encoded in the path; F5 sent while the box is open
// goes to the box, and clicking Button1 answers the request with "1".
TEST_F(MainWindowTest, AMessageBoxIsAnsweredWithTheButtonClicked) {
  auto events = Run({R"({"get":"http://cbt/cmd/msgbox/%E7%A2%BA%E8%AA%8D/I%E7%B5%82%E4%BA%86%E3%81%97%E3%81%BE%E3%81%99"})",
                     R"({"keydown":116})",  // to the box: not the page's
                     R"({"click":{"window":"TMessageBoxForm","control":"Button1"}})"});
  std::vector<Json> boxes;
  for (const Json& e : Only(events, "window"))
    if (e["class"] == "TMessageBoxForm" && e["action"] == "shown") boxes.push_back(e);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["caption"], "確認");
  EXPECT_EQ(boxes[0]["modal"], true);
  EXPECT_EQ(boxes[0]["buttons"], Json::parse(R"([{"name":"Button1","caption":"OK","focused":true}])"));
  auto responses = Only(events, "response");
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0]["body"], "1");
}

// After timerset/90 and timerstart, the 2000 ms wait gives two more timer scripts, 91 and 92, and
// timerget reports the running stopwatch at 92.
TEST_F(MainWindowTest, TheStopwatchRaisesTimerEachSecond) {
  auto events = Run({R"({"get":"http://cbt/cmd/timerset/90"})", R"({"get":"http://cbt/cmd/timerstart"})",
                     R"({"wait":2000})", R"({"get":"http://cbt/cmd/timerget"})"});
  EXPECT_EQ(Scripts(events), (std::vector<std::string>{"if (cmd != null) cmd(\"timer\",90)",
                                                       "if (cmd != null) cmd(\"timer\",91)",
                                                       "if (cmd != null) cmd(\"timer\",92)"}));
  EXPECT_EQ(Only(events, "response").back()["body"], "{\"enabled\":true,\"value\":\"92\"}");
}

// Neither Alt+F4 nor the close box of the main window hides TBaseForm, and the later appmode
// request is still answered as the last event.
TEST_F(MainWindowTest, AltF4AndTheCloseBoxLeaveTheClientRunning) {
  auto events = Run({R"({"keydown":18})", R"({"keydown":115})", R"({"keyup":115})", R"({"keyup":18})",
                     R"({"close":"TBaseForm"})", R"({"get":"http://cbt/cmd/appmode"})"});
  auto responses = Only(events, "response");
  ASSERT_EQ(responses.size(), 1u);  // still serving
  for (const Json& e : Only(events, "window"))
    EXPECT_FALSE(e["class"] == "TBaseForm" && e["action"] == "hidden") << e.dump();
  EXPECT_EQ(events.back()["event"], "response");
}

// At 999 ms after close the client still answers appmode; one more millisecond ends the run, so
// the second appmode gets no response and the last event is the main window hidden.
TEST_F(MainWindowTest, CloseEndsTheRunOneSecondLaterAndEmptiesTheWorkingFolders) {
  auto events = Run({R"({"get":"http://cbt/cmd/close"})", R"({"wait":999})", R"({"get":"http://cbt/cmd/appmode"})",
                     R"({"wait":1})", R"({"get":"http://cbt/cmd/appmode"})"});
  EXPECT_EQ(status_, 0);
  auto responses = Only(events, "response");
  ASSERT_EQ(responses.size(), 2u);  // nothing is served after the close
  EXPECT_EQ(responses[0]["body"], "true");
  EXPECT_EQ(events.back(), Json::parse(R"({"event":"window","action":"hidden","class":"TBaseForm",
                                           "caption":"examina"})"));
  // The result folder is kept but emptied by the close.
  EXPECT_TRUE(fs::is_directory(Working("result")));
  EXPECT_TRUE(fs::is_empty(Working("result")));
}

// With close/false the run also ends after its second, yet answer.txt stays in the result folder.
TEST_F(MainWindowTest, CloseFalseKeepsTheWorkingFolders) {
  Run({R"({"get":"http://cbt/cmd/close/false"})", R"({"wait":1000})"});
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(fs::exists(Working("result") / "answer.txt"));
}

}  // namespace
