// The Chromium page host against a real headless browser: pages and command
// calls through the namespace handler, script during requests, POST bodies,
// keys through the application's message hook, and captures. Everything
// waits on the message loop for the events, with time-outs on the real clock.

#include "platform/ChromiumHost.h"

#include <gtest/gtest.h>

#include <optional>

#include "TestMachine.h"
#include "TestSite.h"
#include "platform/ChromiumBrowser.h"
#include "platform/ChromiumInput.h"

using namespace platform;
using testing_support::TestSite;

namespace {

const char kIndex[] = R"HTML(<!DOCTYPE html>
<html><head><title>start</title>
<style>body { margin: 0; background: rgb(200, 30, 40); }</style></head>
<body><input id="field" oninput="fetch('/cmd/typed/' + encodeURIComponent(this.value))">
<script>
window.addEventListener('keydown', function (e) { fetch('/cmd/pagekey/' + e.keyCode); });
window.addEventListener('mousedown', function (e) { fetch('/cmd/pageclick/' + e.button); });
function syncGet(path) { var x = new XMLHttpRequest(); x.open('GET', path, false); x.send(); return x.responseText; }
function syncPost(path, body) { var x = new XMLHttpRequest(); x.open('POST', path, false); x.send(body); return x.responseText; }
</script></body></html>)HTML";

struct Call {
  std::string name;
  std::vector<std::string> params;
};

class ChromiumHostTest : public ::testing::Test {
 protected:
  // One browser process for the suite; each test has its own page.
  static void SetUpTestSuite() {
    machine_ = Machine::CreateReal().release();
    Machine::Install(machine_);
    try {
      host_ = ChromiumHost::Start(*machine_).release();
    } catch (const ChromiumError& e) {
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
    Machine::Install(nullptr);
    delete machine_;
  }

  void SetUp() override {
    ASSERT_TRUE(host_) << "the Chromium page host did not start: " << start_error_;
    site_.emplace(machine_->urlmon(), std::map<std::string, std::string>{{"index.html", kIndex}},
                  [this](const std::string& name, const std::vector<std::string>& params) {
                    calls_.push_back(Call{name, params});
                    if (on_command_) return on_command_(name, params);
                    return std::string("true");
                  });
    host_->SetScriptErrorReporter([this](const std::string& m) { script_errors_.push_back(m); });
    WindowSpec spec;
    spec.class_name = "TChromiumTestForm";
    spec.style = WS_OVERLAPPED | WS_VISIBLE;
    spec.rect = Rect{0, 0, 1024, 768};
    window_ = machine_->desktop().CreateWindow(spec);
    browser_ = host_->NewBrowser();
    browser_->Attach(machine_->desktop(), window_);
    browser_->Navigate("http://cbt/index.html");
    ASSERT_TRUE(WaitFor([this] { return browser_->loads() >= 1; })) << "the start page did not load";
  }

  void TearDown() override {
    if (!host_) return;
    browser_.reset();
    machine_->desktop().DestroyWindow(window_);
    host_->SetScriptErrorReporter(nullptr);
    site_.reset();
  }

  // Runs the loop until `done` holds or `ms` pass on the clock.
  bool WaitFor(const std::function<bool()>& done, uint32_t ms = 15000) {
    bool expired = false;
    MessageLoop& loop = machine_->loop();
    auto timer = loop.SetTimer(ms, [&] { expired = true; });
    loop.RunUntil([&] { return done() || expired; });
    loop.KillTimer(timer);
    return done();
  }

  // The parameters of the last call of a command, once it has come.
  std::optional<std::vector<std::string>> Called(const std::string& name) {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (it->name == name) return it->params;
    return std::nullopt;
  }
  std::vector<std::string> WaitForCall(const std::string& name) {
    EXPECT_TRUE(WaitFor([&] { return Called(name).has_value(); })) << "no call of " << name;
    return Called(name).value_or(std::vector<std::string>{});
  }

  // Acts as the keyboard: a key pressed and released in the page.
  void PressKey(int vk, const std::string& key, const std::string& code, const std::string& text = "") {
    nlohmann::json down = {{"type", text.empty() ? "rawKeyDown" : "keyDown"},
                           {"windowsVirtualKeyCode", vk},
                           {"key", key},
                           {"code", code}};
    if (!text.empty()) down["text"] = text;
    host_->Call(browser_->session(), "Input.dispatchKeyEvent", down);
    host_->Call(browser_->session(), "Input.dispatchKeyEvent",
                {{"type", "keyUp"}, {"windowsVirtualKeyCode", vk}, {"key", key}, {"code", code}});
  }

  static Machine* machine_;
  static ChromiumHost* host_;
  static std::string start_error_;
  std::optional<TestSite> site_;
  std::vector<Call> calls_;
  std::function<std::string(const std::string&, const std::vector<std::string>&)> on_command_;
  std::vector<std::string> script_errors_;
  Hwnd window_ = 0;
  std::unique_ptr<ChromiumBrowser> browser_;
};

Machine* ChromiumHostTest::machine_ = nullptr;
ChromiumHost* ChromiumHostTest::host_ = nullptr;
std::string ChromiumHostTest::start_error_;

TEST(ChromiumHostStart, AMissingBrowserIsNamedWithItsPackage) {
  auto machine = Machine::CreateReal();
  ChromiumOptions options;
  options.binary = "/nonexistent/chromium";
  try {
    ChromiumHost::Start(*machine, options);
    FAIL() << "started without a browser";
  } catch (const ChromiumError& e) {
    EXPECT_NE(std::string(e.what()).find("\"chromium\""), std::string::npos) << e.what();
  }
}

TEST_F(ChromiumHostTest, CommandsAnswerFetchAndSynchronousRequests) {
  EXPECT_EQ(browser_->LocationUrl(), "http://cbt/index.html");
  EXPECT_EQ(browser_->Evaluate("document.title"), "start");
  on_command_ = [this](const std::string& name, const std::vector<std::string>& params) -> std::string {
    if (name == "echo") return "echo:" + (params.empty() ? "" : params[0]);
    if (name == "scripted") {
      // Script for the page while it waits for this very reply.
      browser_->ExecScript("window.marker = (window.marker || '') + 'set'", "JavaScript");
      browser_->ExecScript("nosuchfunction()", "JavaScript");
      return "scripted";
    }
    return "true";
  };
  struct Case {
    const char* label;
    const char* script;
    const char* expected;
  } cases[] = {
      {"fetch", "fetch('/cmd/echo/a%2Fb').then(r => r.text()).then(t => fetch('/cmd/got/' + encodeURIComponent(t)))",
       "echo:a/b"},
      {"synchronous", "fetch('/cmd/got/' + encodeURIComponent(syncGet('/cmd/echo/sync')))", "echo:sync"},
      {"fetch with script", "fetch('/cmd/scripted').then(r => r.text()).then(t => fetch('/cmd/got/' + t))",
       "scripted"},
      {"synchronous with script", "fetch('/cmd/got/' + syncGet('/cmd/scripted'))", "scripted"},
      {"missing page", "fetch('/none.html').then(() => fetch('/cmd/got/served'), () => fetch('/cmd/got/failed'))",
       "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    calls_.clear();
    browser_->ExecScript(c.script, "JavaScript");
    EXPECT_EQ(WaitForCall("got"), std::vector<std::string>{c.expected});
  }
  EXPECT_EQ(browser_->Evaluate("window.marker"), "setset");
  ASSERT_TRUE(WaitFor([this] { return script_errors_.size() >= 2; }));
  EXPECT_NE(script_errors_[0].find("nosuchfunction"), std::string::npos) << script_errors_[0];
  // Outside a request a failing script raises to the caller.
  EXPECT_THROW(browser_->ExecScript("throw new Error('boom')", "JavaScript"), ScriptError);
}

TEST_F(ChromiumHostTest, APostedBodyReachesTheHandler) {
  browser_->ExecScript("syncPost('/cmd/post/', 'x,y%2Cz')", "JavaScript");
  EXPECT_EQ(WaitForCall("post"), (std::vector<std::string>{"x", "y,z"}));
  browser_->ExecScript("fetch('/cmd/post/p', {method: 'POST', body: 'q'})", "JavaScript");
  EXPECT_TRUE(WaitFor([this] { return Called("post") == std::vector<std::string>{"p", "q"}; }));
}

TEST_F(ChromiumHostTest, KeysPassTheApplicationHookBeforeThePage) {
  std::vector<int> hooked;
  int hook = machine_->loop().AddHook([&](Message& m, bool& handled) {
    if (m.hwnd != browser_->ServerWindow() || m.message != WM_KEYDOWN) return;
    hooked.push_back(static_cast<int>(m.wparam));
    if (m.wparam == VK_F5) handled = true;  // as the exam's filter blocks reloads
  });
  browser_->ExecScript("document.getElementById('field').focus()", "JavaScript");
  int loads = browser_->loads();
  PressKey(VK_F5, "F5", "F5");
  PressKey('A', "a", "KeyA", "a");
  PressKey('B', "b", "KeyB", "b");
  EXPECT_TRUE(WaitFor([this] { return Called("typed") == std::vector<std::string>{"ab"}; }));
  PressKey(VK_BACK, "Backspace", "Backspace");
  EXPECT_TRUE(WaitFor([this] { return Called("typed") == std::vector<std::string>{"a"}; }));
  machine_->loop().RemoveHook(hook);

  EXPECT_EQ(hooked, (std::vector<int>{VK_F5, 'A', 'B', VK_BACK}));
  std::vector<std::string> page_keys;
  for (auto& c : calls_)
    if (c.name == "pagekey") page_keys.push_back(c.params.at(0));
  EXPECT_EQ(page_keys, (std::vector<std::string>{"65", "66", "8"}));
  EXPECT_EQ(browser_->loads(), loads);
  EXPECT_EQ(browser_->Evaluate("document.getElementById('field').value"), "a");
}

// A key the candidate presses while the replay of an earlier key is on its
// way (typing fast) is not taken for that replay: it is stopped and passes
// the application's hook like every key, so it cannot overtake the keys
// before it; the announced replay still reaches the page, without passing
// the hook a second time.
TEST_F(ChromiumHostTest, AKeyPressedWhileAReplayIsOnItsWayIsNotTakenForIt) {
  std::vector<int> hooked;
  int hook = machine_->loop().AddHook([&](Message& m, bool&) {
    if (m.hwnd == browser_->ServerWindow() && m.message == WM_KEYDOWN) hooked.push_back(static_cast<int>(m.wparam));
  });
  browser_->ExecScript("document.getElementById('field').focus()", "JavaScript");
  auto replay = ReplayFor(Message{browser_->ServerWindow(), WM_KEYDOWN, 'S', 0}, nullptr, KeyNames{"s", "KeyS"});
  ASSERT_TRUE(replay);
  host_->Call(browser_->session(), "Runtime.evaluate", {{"expression", AnnounceScript(*replay)}});
  PressKey('U', "u", "KeyU", "u");
  host_->Call(browser_->session(), replay->method, replay->params);
  EXPECT_TRUE(WaitFor([this] { return Called("typed") == std::vector<std::string>{"u"}; }));
  machine_->loop().RemoveHook(hook);
  EXPECT_EQ(hooked, std::vector<int>{'U'});
  std::vector<std::string> page_keys;
  for (auto& c : calls_)
    if (c.name == "pagekey") page_keys.push_back(c.params.at(0));
  EXPECT_EQ(page_keys, (std::vector<std::string>{"83", "85"}));
}

// A key the candidate presses just after another, while that one's
// character is passing the application's hook, does not cost it its
// character: the key-down and its character reach the page together.
TEST_F(ChromiumHostTest, AKeyPressedBetweenAKeyAndItsCharacterLosesNothing) {
  bool pressed = false;
  int hook = machine_->loop().AddHook([&](Message& m, bool&) {
    if (m.hwnd != browser_->ServerWindow() || m.message != WM_CHAR || m.wparam != 's' || pressed) return;
    pressed = true;
    PressKey('U', "u", "KeyU", "u");
  });
  browser_->ExecScript("document.getElementById('field').focus()", "JavaScript");
  PressKey('S', "s", "KeyS", "s");
  EXPECT_TRUE(WaitFor([this] { return Called("typed") == std::vector<std::string>{"su"}; }))
      << browser_->Evaluate("document.getElementById('field').value").dump();
  machine_->loop().RemoveHook(hook);
}

TEST_F(ChromiumHostTest, RightClicksPassTheApplicationHookBeforeThePage) {
  int hooked = 0;
  int hook = machine_->loop().AddHook([&](Message& m, bool& handled) {
    if (m.hwnd != browser_->ServerWindow() || m.message != WM_RBUTTONDOWN) return;
    handled = ++hooked == 1;  // the first is blocked, as outside debug mode
  });
  auto right_click = [this] {
    for (const char* type : {"mousePressed", "mouseReleased"})
      host_->Call(browser_->session(), "Input.dispatchMouseEvent",
                  {{"type", type}, {"x", 40}, {"y", 60}, {"button", "right"}, {"clickCount", 1}});
  };
  right_click();
  right_click();
  EXPECT_TRUE(WaitFor([this] { return Called("pageclick").has_value(); }));
  EXPECT_TRUE(WaitFor([&] { return hooked == 2; }));
  machine_->loop().RemoveHook(hook);
  std::vector<std::string> page_clicks;
  for (auto& c : calls_)
    if (c.name == "pageclick") page_clicks.push_back(c.params.at(0));
  EXPECT_EQ(page_clicks, std::vector<std::string>{"2"});  // only the one the hook let through
}

TEST_F(ChromiumHostTest, ACaptureIsATwentyFourBitBitmapOfTheControl) {
  testing_support::TempDir dir;
  std::string file = dir.str() + "/shot01.bmp";
  auto capture = [&] {
    Bitmap image(1024, 768);
    HRESULT hr = browser_->Document()->QueryViewObject()->Draw(image, Rect{-3, -3, 1024 + 6, 768 + 6});
    image.Save(file);
    return hr;
  };
  ASSERT_EQ(capture(), S_OK);
  std::string bytes = testing_support::ReadFile(file);
  ASSERT_GE(bytes.size(), 54u);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(u32(18), 1024u);
  EXPECT_EQ(u32(22), 768u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24);
  // The page's own background, far from the input field.
  EXPECT_EQ(Bitmap::Load(file).Pixel(900, 700), Rgb(200, 30, 40));

  // Asked for with a synchronous request, as the screenshot command is
  // called, while the page waits: the frame the page last showed.
  ASSERT_TRUE(WaitFor([this] { return browser_->frame_width() == 1024 && browser_->frame_height() == 768; }))
      << "the page showed no frame at the control's size";
  HRESULT drawn = E_PENDING;
  on_command_ = [&](const std::string& name, const std::vector<std::string>&) -> std::string {
    if (name == "shot") drawn = capture();
    return "-1";
  };
  browser_->ExecScript("fetch('/cmd/got/' + syncGet('/cmd/shot'))", "JavaScript");
  EXPECT_EQ(WaitForCall("got"), std::vector<std::string>{"-1"});
  EXPECT_EQ(drawn, S_OK);
  EXPECT_EQ(Bitmap::Load(file).width(), 1024);
}

}  // namespace
