// The client in front of a person: the built client runs an exam headful in
// Chromium on its own X display (Xvfb), driven with real X input (xdotool)
// and looked at with real screenshots of the display. Once with no window
// manager and once with openbox. Skipped when the X tools are missing.
//
// Every wait blocks until something happens (the client's log or output
// changes, the client ends) and then looks again at what can be seen (the
// screen, the log, the X window tree, the process), until a deadline; none
// waits a fixed time.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "ScreenSupport.h"
#include "TestMachine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kStartMs = 90000;  // Chromium starts slowly on a busy machine
constexpr int kStepMs = 30000;

// The title bar of a drawn form, and the page's colour after the reply.
constexpr int kTitle[] = {0x2b, 0x57, 0x9a};
constexpr int kAnswered[] = {0x20, 0xa0, 0x40};

class ScreenTest : public ScreenFixture {
 protected:
  ScreenTest() : ScreenFixture(kScreenWidth, kScreenHeight) {}
  void StartClient(const std::string& pack = TESSERA_SOURCE_DIR "/tests/e2e/lockdown") {
    StartProgram({TESSERA_BINARY_DIR "/tessera", "--browser=chromium", "-d", pack, "-p", (dir_ / "root").string()});
  }
  bool MessageBoxShown() { return CountColour(display_->Screenshot(), kTitle[0], kTitle[1], kTitle[2]) > 300; }
  // The browser's own process (the client's child).
  pid_t BrowserPid() {
    std::ifstream children("/proc/" + std::to_string(client_->pid()) + "/task/" + std::to_string(client_->pid()) +
                           "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }
};

TEST_P(ScreenTest, MessageBoxOnScreenLockedWindowAndEndWithTheBrowser) {
  StartClient();
  // The page asks for a message box: it is drawn on the real screen.
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Cmd_msgbox(I): MsgForm.ShowModal"); }, kStartMs)) << Failure();
  ASSERT_TRUE(WaitUntil([&] { return MessageBoxShown(); }, kStepMs))
      << "no message box on the screen; " << Failure();

  // The exam window is exactly the screen, also with no window manager,
  // and is the only one.
  std::vector<std::string> windows = display_->BrowserWindows();
  ASSERT_EQ(windows.size(), 1u) << Failure();
  std::smatch m;
  // "WxH+x+y  +X+Y": the size, then the place on the screen.
  ASSERT_TRUE(std::regex_search(windows[0], m, std::regex(R"((\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))")))
      << windows[0];
  EXPECT_EQ(std::stoi(m[1]), kScreenWidth) << windows[0];
  EXPECT_EQ(std::stoi(m[2]), kScreenHeight) << windows[0];
  EXPECT_EQ(m[3], "0");
  EXPECT_EQ(m[4], "0");

  // A real Enter closes it; the page goes on with the reply.
  display_->Run({"xdotool", "mousemove", "300", "300"});
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return LogHas("msgbox end(I): Result:=1"); }, kStepMs)) << Failure();
  ASSERT_TRUE(WaitUntil(
                  [&] {
                    platform::Bitmap shot = display_->Screenshot();
                    return !shot.empty() && Near(shot.Pixel(300, 400), kAnswered[0], kAnswered[1], kAnswered[2]) &&
                           CountColour(shot, kTitle[0], kTitle[1], kTitle[2]) == 0;
                  },
                  kStepMs))
      << "the page did not go on; " << Failure();

  // The browser's shortcuts and the page's window.open open nothing. The
  // page's window ("w", asked with a key press behind it) is opened and
  // closed at once, and logged: it comes last, so once it is logged the keys
  // before it have been handled too.
  Keys({"ctrl+n", "ctrl+t", "ctrl+l", "alt+Tab", "F11", "ctrl+h", "ctrl+j", "F12", "ctrl+plus", "w"});
  ASSERT_TRUE(WaitUntil([&] { return LogHas("ChromiumHost(W): a new window was refused"); }, kStepMs)) << Failure();
  ASSERT_TRUE(WaitUntil([&] { return display_->BrowserWindows().size() == 1; }, kStepMs))
      << testing::PrintToString(display_->BrowserWindows());
  // A refused window may have covered the page for a moment: the exam page
  // is in front again once the screen has been redrawn.
  EXPECT_TRUE(WaitUntil(
      [&] {
        platform::Bitmap shot = display_->Screenshot();
        return !shot.empty() && Near(shot.Pixel(300, 400), kAnswered[0], kAnswered[1], kAnswered[2]);
      },
      kStepMs))
      << "the exam page is not in front";

  // Killing the browser ends the client in order, with a message, a
  // non-zero status, and no user-data folder left.
  pid_t browser = BrowserPid();
  ASSERT_GT(browser, 0);
  kill(browser, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return client_->Ended(); }, kStepMs)) << Failure();
  EXPECT_NE(client_->status(), 0);
  EXPECT_NE(ReadAll(dir_ / "client.out").find("the browser showing the exam has ended"), std::string::npos)
      << Failure();
  EXPECT_TRUE(LogHas("ChromiumHost(E): the browser has ended"));
  ExpectNoBrowserFolderLeft();
}

// The shell's error dialog of a failing start (a program without its start
// page) is a modal form on the screen: the run waits for the person, and a
// real Enter closes it and ends the run with status 1.
TEST_P(ScreenTest, ErrorDialogOfAFailedStartWaitsForThePerson) {
  fs::create_directories(dir_ / "noindex");
  std::ofstream(dir_ / "noindex" / "other.html") << "<html><body>no start page</body></html>";
  StartClient((dir_ / "noindex").string());
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(dir_ / "client.out").find("tessera: ") != std::string::npos; }, kStartMs))
      << Failure();
  ASSERT_TRUE(WaitUntil([&] { return MessageBoxShown(); }, kStepMs)) << "no error dialog on the screen; " << Failure();
  EXPECT_FALSE(client_->Ended()) << "the run did not wait for the dialog; " << Failure();
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return client_->Ended(); }, kStepMs)) << Failure();
  EXPECT_EQ(client_->status(), 1) << Failure();
  ExpectNoBrowserFolderLeft();
}

// SIGTERM while a message box waits: the run ends in order, with one line
// on standard error, the signal's status and no browser folder left.
TEST_P(ScreenTest, TerminationSignalEndsTheRunInOrder) {
  StartClient();
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Cmd_msgbox(I): MsgForm.ShowModal"); }, kStartMs)) << Failure();
  kill(client_->pid(), SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return client_->Ended(); }, kStepMs)) << Failure();
  EXPECT_EQ(client_->status(), 128 + SIGTERM) << Failure();
  EXPECT_NE(ReadAll(dir_ / "client.out").find("tessera: stopped by signal 15"), std::string::npos) << Failure();
  EXPECT_TRUE(LogHas("stopped by signal 15"));
  ExpectNoBrowserFolderLeft();
}

// The page shapes the client's windows on the real screen: floating, the
// desktop cover shows around the exam window in its colours; hidden, only
// the cover is left; shown, sized and full screen again, the window follows.
// The page runs each command its driver writes into a step file.
TEST_P(ScreenTest, TheExamWindowFloatsHidesAndGrowsOverTheDesktopCover) {
  constexpr int kPage[] = {0xd0, 0x20, 0x90};
  fs::create_directories(dir_ / "windows");
  std::string page = ReadAll(TESSERA_SOURCE_DIR "/tests/e2e/windows/index.html");
  page.replace(page.find("@STEPFILE@"), 10, (dir_ / "step").string());
  std::ofstream(dir_ / "windows" / "index.html") << page;
  auto count = [&](const std::string& text) {
    std::string log = Log();
    int n = 0;
    for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  int steps = 0;
  // Runs a command through the page; true once the client has answered it.
  auto step = [&](const std::string& command) {
    std::string ended = "]" + command.substr(0, command.find('/')) + " end";
    int before = count(ended);
    std::ofstream(dir_ / "step.new") << ++steps << " " << command << "\n";
    fs::rename(dir_ / "step.new", dir_ / "step");
    return WaitUntil([&] { return count(ended) > before; }, kStepMs);
  };
  // The exam window's place on the screen (as the X server has it), whether
  // the page shows on the screen at all, and the colour at a corner.
  Box window;
  Box page_box;
  bool page_seen = false;
  platform::Color corner = 0;
  auto look = [&] {
    platform::Bitmap shot = display_->Screenshot();
    std::vector<std::string> windows = display_->BrowserWindows();
    std::smatch m;
    if (shot.empty() || windows.size() != 1 ||
        !std::regex_search(windows[0], m, std::regex(R"((\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))")))
      return false;
    window = Box{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[3]) + std::stoi(m[1]) - 1,
                 std::stoi(m[4]) + std::stoi(m[2]) - 1};
    page_box = FindColour(shot, kPage[0], kPage[1], kPage[2]);
    page_seen = !page_box.empty();
    corner = shot.Pixel(4, kScreenHeight - 4);
    return true;
  };
  // Within a window manager's frame of the place asked for.
  auto at = [&](int left, int top, int width, int height) {
    auto close = [](int a, int e) { return std::abs(a - e) <= 40; };
    return close(window.left, left) && close(window.top, top) && close(window.right - window.left + 1, width) &&
           close(window.bottom - window.top + 1, height);
  };
  // Nothing but the page in the exam window: the page's colour reaches
  // every edge of the browser's window (a tab strip or an address bar
  // would take the top of it).
  auto page_only = [&] {
    auto close = [](int a, int e) { return std::abs(a - e) <= 2; };
    return close(page_box.left, window.left) && close(page_box.top, window.top) &&
           close(page_box.right, window.right) && close(page_box.bottom, window.bottom);
  };
  auto seen = [&] {
    return testing::PrintToString(std::vector<int>{window.left, window.top, window.right, window.bottom}) + " page " +
           testing::PrintToString(std::vector<int>{page_box.left, page_box.top, page_box.right, page_box.bottom}) +
           " colour " +
           testing::PrintToString(
               std::vector<int>{platform::RedOf(corner), platform::GreenOf(corner), platform::BlueOf(corner)}) +
           "; " + Failure();
  };

  StartClient((dir_ / "windows").string());
  ASSERT_TRUE(WaitUntil([&] { return LogHas("]readfile end"); }, kStartMs)) << Failure();
  // Full screen at the start of an exam run.
  ASSERT_TRUE(WaitUntil([&] { return look() && page_seen && at(0, 0, kScreenWidth, kScreenHeight); }, kStepMs))
      << seen();

  // Floating: 511 x 382 in the middle of the desktop's 1920 x 1080 screen,
  // scaled to this one (273 x 271), holding the page alone, with
  // the cover's blue around it.
  ASSERT_TRUE(step("windowmode/float")) << Failure();
  EXPECT_TRUE(WaitUntil(
      [&] { return look() && page_seen && at(375, 248, 273, 271) && Near(corner, 0, 112, 160) && page_only(); },
      kStepMs))
      << seen();
  ASSERT_TRUE(step("changecolor/1")) << Failure();
  EXPECT_TRUE(WaitUntil([&] { return look() && Near(corner, 252, 254, 203); }, kStepMs)) << seen();

  // Hidden: only the cover is left.
  ASSERT_TRUE(step("hide")) << Failure();
  EXPECT_TRUE(WaitUntil([&] { return look() && !page_seen && Near(corner, 252, 254, 203); }, kStepMs)) << seen();
  ASSERT_TRUE(step("show")) << Failure();
  EXPECT_TRUE(WaitUntil([&] { return look() && page_seen && at(375, 248, 273, 271) && page_only(); }, kStepMs))
      << seen();

  // Sized for an 800 x 600 page with its frame (808 x 631), near the top
  // left of the centred 1024 x 768 area.
  ASSERT_TRUE(step("windowsize/800/600")) << Failure();
  EXPECT_TRUE(WaitUntil([&] { return look() && at(244, 118, 431, 448); }, kStepMs)) << seen();
  // The cover closed: the desktop shows again around the window.
  ASSERT_TRUE(step("coverdesktop/false")) << Failure();
  EXPECT_TRUE(WaitUntil([&] { return look() && !Near(corner, 252, 254, 203); }, kStepMs)) << seen();
  // Full screen again.
  ASSERT_TRUE(step("windowmode/full")) << Failure();
  EXPECT_TRUE(WaitUntil([&] { return look() && page_seen && at(0, 0, kScreenWidth, kScreenHeight); }, kStepMs))
      << seen();
  // The page went nowhere it may not: the browser's own start of the window
  // is no refusal either.
  EXPECT_FALSE(LogHas("ChromiumHost(W)")) << Failure();
}

// An exam whose window floats loads the demo exam's start page into the
// print page, captures it from there and opens a sub-window: the capture
// shows the demo page, and the sub-window is a window of its own on the
// screen beside the exam page, with the page it was sent to and the
// caption it was given; the print page has no window anywhere.
TEST_P(ScreenTest, PrintPageCaptureAndSubWindowOnScreen) {
  fs::path exam = dir_ / "exam";
  fs::create_directories(exam);
  fs::copy(TESSERA_SOURCE_DIR "/tests/e2e/pages", exam, fs::copy_options::recursive);
  fs::copy(TESSERA_BINARY_DIR "/demo/exam", exam / "demo", fs::copy_options::recursive);
  StartClient(exam.string());
  ASSERT_TRUE(WaitUntil([&] { return LogHas("subwindowopen end(I)"); }, kStartMs)) << Failure();
  EXPECT_TRUE(LogHas("screenshot end(I): Result:=-1")) << Failure();

  fs::path shot;
  for (const auto& f : fs::recursive_directory_iterator(dir_ / "root"))
    if (f.path().filename() == "shot02.bmp") shot = f.path();
  ASSERT_FALSE(shot.empty()) << Failure();
  platform::Bitmap capture = platform::Bitmap::Load(shot.string());
  ASSERT_FALSE(capture.empty());
  // The demo page's header and text on its background: far from one colour.
  int differing = 0;
  for (int y = 0; y < capture.height(); y += 2)
    for (int x = 0; x < capture.width(); x += 2) differing += capture.Pixel(x, y) != capture.Pixel(0, capture.height() - 1);
  EXPECT_GT(differing, capture.width() * capture.height() / 40) << "the capture is blank";

  // The sub-window's page (orange) in a window of its own, about where and
  // as large as the page asked for (400 x 300 at 120, 140).
  Box sub;
  ASSERT_TRUE(WaitUntil(
      [&] {
        sub = FindColour(display_->Screenshot(), 0xf0, 0xa0, 0x00);
        return !sub.empty() && sub.right - sub.left > 300 && std::abs(sub.left - 120) <= 40;
      },
      kStepMs))
      << "no sub-window at its place on the screen; left " << sub.left << "; " << Failure();
  EXPECT_EQ(display_->BrowserWindows().size(), 2u) << testing::PrintToString(display_->BrowserWindows());
  // Its window shows the caption the exam gave it, not the title of its
  // page ("help").
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const std::string& w : display_->BrowserWindows())
          if (w.find("\"Help\":") != std::string::npos) return true;
        return false;
      },
      kStepMs))
      << testing::PrintToString(display_->BrowserWindows());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ScreenTest, testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
