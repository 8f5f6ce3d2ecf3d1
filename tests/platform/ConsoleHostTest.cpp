// The console host's desktop lines and window events, with a page whose
// requests open forms of the client.

#include "platform/ConsoleHost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <poll.h>

#include <fstream>
#include <thread>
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

  // Runs the host with a driver that writes `input` at once and keeps its
  // input open until the response to `last_url` has come (or nothing has
  // come for 30 s of real time, the sign of a host that stopped reading).
  // Returns the events and whether that response came while input was open.
  std::pair<std::vector<Json>, bool> RunHeldOpen(const std::string& input, const std::string& last_url) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    std::vector<Json> events;
    bool answered = false;
    std::thread driver([&] {
      EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
      std::string pending;
      char buf[4096];
      while (!answered) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
          events.push_back(Json::parse(pending.substr(0, nl)));
          if (events.back()["event"] == "response" && events.back()["url"] == last_url) answered = true;
        }
      }
      close(in[1]);
    });
    {
      ConsoleHost host(tm_.machine(), page_.WebBrowser.browser(), in[0], out[1]);
      host.Start();
      host.Run();
    }
    close(out[1]);
    driver.join();
    close(in[0]);
    close(out[0]);
    return {events, answered};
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

// Another window in front has the keyboard; activating the page's window,
// as a click on its title bar does, gives the keys back to the page.
TEST_F(ConsoleHostTest, ActivateBringsAWindowForwardWithItsKeyboardFocus) {
  page_.Show();
  Desktop& desktop = tm_.machine().desktop();
  desktop.SetFocus(page_.WebBrowser.browser().ServerWindow());
  Question other;
  other.Show();
  ASSERT_EQ(desktop.GetForegroundWindow(), other.handle());
  auto events = Run("{\"activate\":\"TBaseForm\"}\n{\"keydown\":65}\n");
  EXPECT_EQ(desktop.GetForegroundWindow(), page_.handle());
  EXPECT_EQ(desktop.GetFocus(), page_.WebBrowser.browser().ServerWindow());
  bool typed = false;
  for (auto& e : events) typed |= e == Json::parse(R"({"event":"input","message":"keydown","code":65})");
  EXPECT_TRUE(typed) << Json(events).dump();
}

TEST_F(ConsoleHostTest, BadDesktopLinesAreAnsweredWithErrors) {
  auto events = Run(
      "{\"click\":{\"window\":\"TNoSuchForm\",\"control\":\"OK\"}}\n"
      "{\"click\":{\"window\":\"TBaseForm\"}}\n"
      "{\"close\":\"TNoSuchForm\"}\n"
      "{\"activate\":\"TNoSuchForm\"}\n"
      "{\"keydown\":\"A\"}\n"
      "{\"keydown\":65}\n");  // the page window is not shown: nothing takes keys
  ASSERT_EQ(events.size(), 6u);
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

// Lines are read while the driver keeps its input open, whatever opened or
// closed a modal window in between.
struct HeldOpenCase {
  const char* name;
  std::string input;
  std::vector<std::string> bodies;  // the responses, in order
};

class HeldOpenTest : public ConsoleHostTest, public ::testing::WithParamInterface<HeldOpenCase> {};

TEST_P(HeldOpenTest, EveryLineIsReadWhileInputIsOpen) {
  auto [events, answered] = RunHeldOpen(GetParam().input, "http://test/after");
  EXPECT_TRUE(answered) << Json(events).dump();
  std::vector<std::string> bodies;
  for (auto& e : events)
    if (e["event"] == "response") bodies.push_back(e["body"]);
  EXPECT_EQ(bodies, GetParam().bodies);
}

const std::string kModal = "{\"get\":\"http://test/modal\"}\n";
const std::string kYes = "{\"click\":{\"window\":\"TQuestionForm\",\"control\":\"Yes\"}}\n";
const std::string kWait = "{\"wait\":200}\n";
const std::string kAfter = "{\"get\":\"http://test/after\"}\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, HeldOpenTest,
    ::testing::Values(HeldOpenCase{"ClickClosesModal", kModal + kYes + kAfter, {"6", "ok"}},
                      HeldOpenCase{"WaitsAroundTwoModals",
                                   kModal + kWait + kYes + kWait + kModal + kWait +
                                       "{\"close\":\"TQuestionForm\"}\n" + kAfter,
                                   {"6", "2", "ok"}},
                      HeldOpenCase{"RequestAfterWait", kWait + kAfter, {"ok"}}),
    [](const ::testing::TestParamInfo<HeldOpenCase>& info) { return std::string(info.param.name); });

// Input a line makes is handled, with everything it queued in turn (a filter
// passing a character on), before the next line is read.
TEST_F(ConsoleHostTest, InputIsHandledBeforeTheNextLineIsRead) {
  page_.Show();
  tm_.machine().desktop().SetFocus(0);
  // Like the client's input filter: a character is taken off the queue and
  // passed on behind what is queued already.
  bool passing = false;
  int hook = tm_.machine().loop().AddHook([&](Message& msg, bool& handled) {
    if (msg.message != WM_CHAR || (passing = !passing) == false) return;
    handled = true;
    tm_.machine().loop().Post([this, msg] { tm_.machine().loop().PostMessage(msg); });
  });
  std::string input;
  for (int i = 0; i < 3; ++i) input += "{\"char\":65}\n{\"get\":\"http://test/after\"}\n";
  auto events = Run(input);
  tm_.machine().loop().RemoveHook(hook);
  std::vector<std::string> kinds;
  for (auto& e : events) kinds.push_back(e["event"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"input", "response", "input", "response", "input", "response"}))
      << Json(events).dump();
}

}  // namespace
