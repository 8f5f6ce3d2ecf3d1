// The console host's desktop lines and window events, with a page whose
// requests open forms of the client.

#include "platform/ConsoleHost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "TestMachine.h"
#include "platform/Forms.h"

using namespace platform;
using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class Question : public Form {
 public:
  Question() : Form("TQuestionForm"), Text(*this, "Text"), Yes(*this, "Yes"), No(*this, "No") {
    SetCaption("Question");
    Text.SetCaption("Go on?");
    Yes.SetCaption("Yes");
    Yes.SetModalResult(6);
    No.SetCaption("No");
    No.SetModalResult(7);
    No.SetVisible(false);
  }
  Label Text;
  Button Yes;
  Button No;
};

class Page : public Form {
 public:
  Page() : Form("TBaseForm"), WebBrowser(*this, "WebBrowser") { WebBrowser.SetBounds(0, 0, 800, 600); }
  BrowserControl WebBrowser;
};

class ConsoleHostTest : public ::testing::Test {
 protected:
  ConsoleHostTest() {
    // The page's requests: "modal" asks a question, anything else answers "ok".
    tm_.machine().urlmon().SetDefaultHandler([this](const std::string& url, const BindInfo&) {
      if (url == "http://test/modal") {
        Question q;
        return FetchResult{false, true, std::to_string(q.ShowModal())};
      }
      return FetchResult{false, true, "ok"};
    });
  }

  std::vector<Json> Run(const std::string& input) {
    return testing_support::RunConsole(tm_.temp(), input, [&](int in, int out) {
      ConsoleHost host(tm_.machine(), page_.WebBrowser.browser(), in, out);
      host.Start();
      host.Run();
      return 0;
    });
  }

  TestMachine tm_;
  Page page_;
};

TEST_F(ConsoleHostTest, AClickClosesAModalFormBeforeTheNextLineIsRead) {
  auto events = Run(
      "{\"get\":\"http://test/modal\"}\n"
      "{\"click\":{\"window\":\"TQuestionForm\",\"control\":\"No\"}}\n"
      "{\"click\":{\"window\":\"TQuestionForm\",\"control\":\"Yes\"}}\n"
      "{\"get\":\"http://test/after\"}\n"
      "{\"get\":\"http://test/modal\"}\n"
      "{\"close\":\"TQuestionForm\"}\n");
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[0], Json::parse(R"({"event":"window","action":"shown","class":"TQuestionForm",
      "caption":"Question","modal":true,"texts":["Go on?"],
      "buttons":[{"name":"Yes","caption":"Yes","focused":true}]})"));
  EXPECT_EQ(events[1]["event"], "error");  // No is hidden
  EXPECT_EQ(events[2], Json::parse(R"({"event":"window","action":"hidden","class":"TQuestionForm","caption":"Question"})"));
  EXPECT_EQ(events[3]["url"], "http://test/modal");
  EXPECT_EQ(events[3]["body"], "6");
  EXPECT_EQ(events[4]["url"], "http://test/after");
  EXPECT_EQ(events[5]["action"], "shown");
  EXPECT_EQ(events[6]["action"], "hidden");
  EXPECT_EQ(events[7]["body"], "2");  // the system close command
}

TEST_F(ConsoleHostTest, AModalFormOpenedDuringAWaitIsClosedByTheLinesAfterIt) {
  // The page itself asks (a timer of the page, not a line of the driver)
  // while the driver waits; the click after the wait must still get through.
  int answer = 0;
  tm_.machine().loop().Post([&] {
    tm_.machine().loop().SetTimer(100, [&] {
      if (answer != 0) return;
      answer = -1;
      Question q;
      answer = q.ShowModal();
    });
  });
  auto events = Run(
      "{\"wait\":1000}\n"
      "{\"click\":{\"window\":\"TQuestionForm\",\"control\":\"Yes\"}}\n");
  EXPECT_EQ(answer, 6);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0]["action"], "shown");
  EXPECT_EQ(events[1]["action"], "hidden");
}

TEST_F(ConsoleHostTest, KeysAndCharactersGoToThePageUnlessSomethingElseHasTheFocus) {
  page_.Show();
  tm_.machine().desktop().SetFocus(0);
  auto events = Run("{\"keydown\":65}\n{\"keyup\":65}\n{\"char\":12354}\n");
  std::vector<Json> input;
  for (auto& e : events)
    if (e["event"] == "input") input.push_back(e);
  ASSERT_EQ(input.size(), 4u) << Json(events).dump();
  EXPECT_EQ(input[0], Json::parse(R"({"event":"input","message":"keydown","code":65})"));
  EXPECT_EQ(input[1], Json::parse(R"({"event":"input","message":"char","code":97})"));
  EXPECT_EQ(input[2], Json::parse(R"({"event":"input","message":"keyup","code":65})"));
  EXPECT_EQ(input[3], Json::parse(R"({"event":"input","message":"char","code":12354})"));
  EXPECT_EQ(tm_.machine().desktop().GetFocus(), page_.WebBrowser.browser().ServerWindow());
}

TEST_F(ConsoleHostTest, BadDesktopLinesAreAnsweredWithErrors) {
  auto events = Run(
      "{\"click\":{\"window\":\"TNoSuchForm\",\"control\":\"OK\"}}\n"
      "{\"click\":{\"window\":\"TBaseForm\"}}\n"
      "{\"close\":\"TNoSuchForm\"}\n"
      "{\"keydown\":\"A\"}\n"
      "{\"keydown\":65}\n");  // the page window is not shown: nothing takes keys
  ASSERT_EQ(events.size(), 5u);
  for (auto& e : events) EXPECT_EQ(e["event"], "error") << e.dump();
  EXPECT_EQ(events[0]["message"], "no window TNoSuchForm");
}

TEST_F(ConsoleHostTest, FormsShownPaintedAndHiddenAreReported) {
  tm_.machine().urlmon().SetDefaultHandler([this](const std::string&, const BindInfo&) {
    Question q;
    q.Show();
    q.Text.SetCaption("Working");
    q.Repaint();
    q.Hide();
    return FetchResult{false, true, "done"};
  });
  auto events = Run("{\"get\":\"http://test/steps\"}\n");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["action"], "shown");
  EXPECT_EQ(events[0]["modal"], false);
  EXPECT_EQ(events[1]["action"], "changed");
  EXPECT_EQ(events[1]["texts"], Json::array({"Working"}));
  EXPECT_EQ(events[2]["action"], "hidden");
  EXPECT_EQ(events[3]["body"], "done");
}

}  // namespace
