// Boots the program as the main block does and drives it through the console
// host, as a page would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "TestMachine.h"
#include "app/Tessera.h"

using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class ConsoleHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
    site_ = tm_.temp().path() / "site";
    std::filesystem::create_directories(site_);
    std::ofstream(site_ / "index.html") << "<html>demo</html>";
    std::filesystem::create_directories(site_ / "item" / "T01");
    std::ofstream(site_ / "item" / "T01" / "q.bin") << std::string("\x93\xfa\x00", 3);
    std::ofstream(site_ / ".hidden") << "secret";
  }

  // Runs the program over the input lines and returns the output events.
  std::vector<Json> Run(const std::string& input, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"tessera", "--browser=console", "-d", site_.string(), "-p",
                                  (tm_.temp().path() / "root").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing_support::RunConsole(
        tm_.temp(), input, [&](int in, int out) { return RunTessera(args, tm_.machine(), in, out); }, &status_);
  }

  // The events of the page: what the start-up's windows showed, the main
  // window's appearing and its blank page before the start page left out.
  static std::vector<Json> PageEvents(const std::vector<Json>& events) {
    std::vector<Json> page;
    for (const Json& e : events)
      if (e["event"] != "window" && !(e["event"] == "navigate" && e["url"] == "about:blank")) page.push_back(e);
    return page;
  }

  // One member (a text) of every response, in order.
  static std::vector<std::string> Responses(const std::vector<Json>& events, const char* member) {
    std::vector<std::string> values;
    for (const Json& e : events)
      if (e["event"] == "response") values.push_back(e[member]);
    return values;
  }

  std::string LogText() {
    auto folder = tm_.temp().path() / "root" / "duvo" / "data" / "EXAMPC01" / "log";
    return ReadFile(folder / "tessera_log_20260115.log");
  }

  TestMachine tm_;
  std::filesystem::path site_;
  int status_ = -1;
};

TEST_F(ConsoleHostTest, ServesResourcesAndRunsCommands) {
  auto events = Run(
      "{\"get\":\"http://cbt/index.html?x=1\"}\n"
      "{\"get\":\"http://cbt/cmd/APPMODE\"}\n"
      "{\"get\":\"http://cbt/cmd/nosuch\"}\n"
      "{\"get\":\"http://CBT/index.html\"}\n"
      "{\"get\":\"http://cbt/item/T01/q.bin\"}\n"
      "{\"get\":\"http://cbt/.hidden\"}\n"
      "{\"post\":\"http://cbt/cmd/checkresource/\",\"body\":\"item%2FT01%2Fq.bin\"}\n"
      "not json\n"
      "{\"jump\":1}\n"
      "{\"quit\":true}\n"
      "{\"get\":\"http://cbt/index.html\"}\n");
  events = PageEvents(events);
  EXPECT_EQ(status_, 0);
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0], Json::parse(R"({"event":"navigate","url":"http://cbt/index.html"})"));
  EXPECT_EQ(events[1], Json::parse(R"({"event":"response","url":"http://cbt/index.html?x=1","ok":true,"body":"<html>demo</html>"})"));
  EXPECT_EQ(events[2]["body"], "exam");
  EXPECT_EQ(events[2]["ok"], true);
  EXPECT_EQ(events[3]["body"], "");
  EXPECT_EQ(events[4]["ok"], false);
  EXPECT_EQ(events[5]["base64"], "k/oA");  // not UTF-8: given as base64
  EXPECT_EQ(events[6]["ok"], false);      // hidden files are not served
  EXPECT_EQ(events[7]["body"], "true");
  EXPECT_EQ(events[8]["event"], "error");
  EXPECT_EQ(events[9]["event"], "error");

  std::string log = LogText();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[2026-01-15 09:00:\d\d,4242\]APPMODE start\r\n)"))) << log;
  EXPECT_NE(log.find("]APPMODE end(I): Result:=exam\r\n"), std::string::npos);
  EXPECT_EQ(log.find("nosuch"), std::string::npos);
  EXPECT_NE(log.find("]checkresource end(I): Result:=true\r\n"), std::string::npos);
}

TEST_F(ConsoleHostTest, WaitRunsTheClockAndEndOfInputQuits) {
  uint32_t before = tm_.clock().NowMs();
  auto events = PageEvents(Run("{\"wait\":1500}\n{\"get\":\"http://cbt/cmd/unload/only\"}\n", {"--debug", "debug"}));
  // Nine start-up steps of 300 ms and the half-second processor measurement come first.
  EXPECT_EQ(tm_.clock().NowMs() - before, 9 * 300u + 510u + 1500u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["body"], "false");
  EXPECT_NE(LogText().find("]unload end(E): エラー発生! List index out of bounds (1)\r\n"), std::string::npos);
}

TEST_F(ConsoleHostTest, ALogFolderThatCannotBeMadeStopsWithTheErrorDialog) {
  std::ofstream(tm_.temp().path() / "blocked") << "a file, not a folder";
  std::string in_file = (tm_.temp().path() / "in.txt").string();
  std::ofstream(in_file) << "";
  int in = open(in_file.c_str(), O_RDONLY);
  int out = open("/dev/null", O_WRONLY);
  int status = RunTessera({"tessera", "--browser=console", "-d", site_.string(), "-p",
                           (tm_.temp().path() / "blocked").string()},
                          tm_.machine(), in, out);
  close(in);
  close(out);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(tm_.machine().shell().dialogs().size(), 1u);
  EXPECT_EQ(tm_.machine().shell().dialogs()[0].text.rfind("フォルダ初期化エラー\r\n詳細：", 0), 0u);
}

// Message boxes opened and closed by lines written at once: every line is
// read, each box's request answered, and the last request too.
TEST_F(ConsoleHostTest, LinesAfterMessageBoxesAreAllRead) {
  auto events = PageEvents(Run(
      "{\"get\":\"http://cbt/cmd/msgbox/T3/Ehi\"}\n"
      "{\"get\":\"http://cbt/cmd/msgboxclose\"}\n"
      "{\"get\":\"http://cbt/cmd/msgbox/T4/Ihello\"}\n"
      "{\"click\":{\"window\":\"TMessageBoxForm\",\"control\":\"Button1\"}}\n"
      "{\"get\":\"http://cbt/cmd/appmode\"}\n",
      {"--debug", "debug"}));
  std::vector<std::string> urls;
  for (const std::string& url : Responses(events, "url")) urls.push_back(url.substr(15));
  EXPECT_EQ(urls, (std::vector<std::string>{"msgboxclose", "msgbox/T3/Ehi", "msgbox/T4/Ihello", "appmode"}))
      << Json(events).dump();
  EXPECT_EQ(status_, 0);
}

// A capture of the page printed: the spool holds the job, landscape on A4,
// and the bitmap it put on the page is the capture in the result folder.
TEST_F(ConsoleHostTest, AScreenshotThenPrintGivesASpoolJobOfTheCapture) {
  auto events = PageEvents(Run(
      "{\"get\":\"http://cbt/cmd/screenshot\"}\n"
      "{\"get\":\"http://cbt/cmd/print\"}\n"
      "{\"get\":\"http://cbt/cmd/close/false\"}\n"
      "{\"wait\":1500}\n",
      {"--debug", "debug"}));
  EXPECT_EQ(Responses(events, "body"), (std::vector<std::string>{"-1", "-1", "true"})) << Json(events).dump();
  auto spool = tm_.temp().path() / "appdata" / "tessera" / "spool";
  Json job = Json::parse(ReadFile(spool / "job-0001.json"));
  EXPECT_EQ(job["orientation"], 2);
  EXPECT_EQ(job["paper"], 9);
  std::filesystem::path capture;
  for (const auto& f : std::filesystem::recursive_directory_iterator(tm_.temp().path() / "root"))
    if (f.path().filename() == "shot01.bmp") capture = f.path();
  ASSERT_FALSE(capture.empty());
  EXPECT_EQ(ReadFile(spool / "job-0001-1.bmp"), ReadFile(capture));
}

// The sub-window appears to the driver as a window of its own, and its page
// under its own address, named by the window; the driver makes that page's
// requests as it makes the main page's, naming the window.
TEST_F(ConsoleHostTest, TheSubWindowAndItsPageAreShownToTheDriver) {
  std::ofstream(site_ / "help.html") << "<html>help</html>";
  auto events = Run(
      "{\"get\":\"http://cbt/help.html\",\"window\":\"TSubWindowForm\"}\n"
      "{\"get\":\"http://cbt/cmd/subwindowopen/%E8%B3%87%E6%96%99/10/20/400/300/http:%2F%2Fcbt%2Fhelp.html\"}\n"
      "{\"get\":\"http://cbt/help.html\",\"window\":\"TSubWindowForm\"}\n"
      "{\"close\":\"TSubWindowForm\"}\n"
      "{\"get\":\"http://cbt/cmd/subwindowclose\"}\n",
      {"--debug", "debug"});
  std::vector<Json> sub;
  for (const Json& e : events)
    if (e.value("class", "") == "TSubWindowForm" || e.value("window", "") == "TSubWindowForm") sub.push_back(e);
  ASSERT_EQ(sub.size(), 4u) << Json(events).dump();
  EXPECT_EQ(sub[0]["action"], "shown");
  EXPECT_EQ(sub[0]["caption"], "資料");
  EXPECT_EQ(sub[1], Json::parse(R"({"event":"navigate","window":"TSubWindowForm","url":"http://cbt/help.html"})"));
  EXPECT_EQ(sub[2],
            Json::parse(R"({"event":"response","window":"TSubWindowForm","url":"http://cbt/help.html","ok":true,)"
                        R"("body":"<html>help</html>"})"));
  EXPECT_EQ(sub[3]["action"], "hidden");
  // Before the sub-window was there, no page could make the request.
  EXPECT_NE(std::find(events.begin(), events.end(),
                      Json::parse(R"({"event":"error","message":"no page of a window \"TSubWindowForm\""})")),
            events.end())
      << Json(events).dump();
  EXPECT_EQ(status_, 0);
}

}  // namespace
