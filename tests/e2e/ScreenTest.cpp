// The client in front of a person: the built client runs an exam headful in
// Chromium on its own X display (Xvfb), driven with real X input (xdotool)
// and looked at with real screenshots of the display. Once with no window
// manager and once with openbox. Skipped when the X tools are missing.
//
// Every wait polls what can be seen (the screen, the client's log, the X
// window tree, the process) until a deadline; none waits a fixed time.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "TestMachine.h"
#include "platform/Bitmap.h"
#include "platform/Png.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kStartMs = 90000;  // Chromium starts slowly on a busy machine
constexpr int kStepMs = 30000;

bool OnPath(const std::string& tool) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// A process this test started; ended (its process group) when dropped.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::string& output, int keep_fd = -1) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
    }
    for (auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~Child() {
    if (pid_ <= 0 || Ended()) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // True once it has ended (its status kept).
  bool Ended() {
    if (ended_) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Looks at `done` again as soon as the previous look ends (each look asks
// the display or the client, which paces the loop) until it holds or the
// deadline of `ms` has passed; the test never sleeps between looks.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An X display of its own: Xvfb on a free display number.
class XDisplay {
 public:
  explicit XDisplay(const fs::path& dir) : dir_(dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                 std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"},
        std::map<std::string, std::string>{}, (dir / "xvfb.log").string(), fds[1]);
    close(fds[1]);
    std::string number;
    struct pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& name() const { return name_; }

  // Runs an X tool on this display; its output.
  std::string Run(std::vector<std::string> argv) {
    fs::path out = dir_ / "tool.out";
    Child tool(argv, {{"DISPLAY", name_}}, out.string());
    WaitUntil([&] { return tool.Ended(); }, kStepMs);
    return ReadAll(out);
  }
  platform::Bitmap Screenshot() {
    fs::path shot = dir_ / "screen.png";
    fs::remove(shot);
    Run({"import", "-window", "root", shot.string()});
    try {
      return platform::DecodePng(ReadAll(shot));
    } catch (const std::exception&) {
      return platform::Bitmap();
    }
  }
  // The windows of the browser (a window manager's frames around them
  // are not counted), as the X server lists them.
  std::vector<std::string> BrowserWindows() {
    std::vector<std::string> found;
    std::stringstream lines(Run({"xwininfo", "-root", "-tree"}));
    std::string line;
    while (std::getline(lines, line))
      if (line.find("\"Chromium-browser\")") != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  fs::path dir_;
  std::unique_ptr<Child> server_;
  std::string name_;
};

bool Near(platform::Color c, int r, int g, int b) {
  auto close = [](int x, int y) { return std::abs(x - y) <= 6; };
  return close(platform::RedOf(c), r) && close(platform::GreenOf(c), g) && close(platform::BlueOf(c), b);
}

int CountColour(const platform::Bitmap& image, int r, int g, int b) {
  int n = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) n += Near(image.Pixel(x, y), r, g, b);
  return n;
}

// The title bar of a drawn form, and the page's colour after the reply.
constexpr int kTitle[] = {0x2b, 0x57, 0x9a};
constexpr int kAnswered[] = {0x20, 0xa0, 0x40};

class ScreenTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"})
      if (!OnPath(tool))
        GTEST_SKIP() << tool << " is missing: install xvfb, xdotool, x11-utils and imagemagick (scripts/setup.sh)";
    if (access("/usr/lib/chromium/chromium", X_OK) != 0) GTEST_SKIP() << "Chromium is missing (package chromium)";
    if (std::string(GetParam()) == "openbox" && !OnPath("openbox")) GTEST_SKIP() << "openbox is missing";
    dir_ = fs::temp_directory_path() / ("tessera-screen-" + std::to_string(getpid()) + "-" + GetParam());
    fs::remove_all(dir_);
    for (const char* d : {"tmp", "runtime", "data", "root"}) fs::create_directories(dir_ / d);
    display_ = std::make_unique<XDisplay>(dir_);
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start: " << ReadAll(dir_ / "xvfb.log");
    if (std::string(GetParam()) == "openbox")
      wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox"},
                                    std::map<std::string, std::string>{{"DISPLAY", display_->name()}},
                                    (dir_ / "openbox.log").string());
  }
  void TearDown() override {
    client_.reset();
    wm_.reset();
    display_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void StartClient(const std::string& pack = TESSERA_SOURCE_DIR "/tests/e2e/lockdown") {
    client_ = std::make_unique<Child>(
        std::vector<std::string>{TESSERA_BINARY_DIR "/tessera", "--browser=chromium", "-d", pack, "-p",
                                 (dir_ / "root").string()},
        std::map<std::string, std::string>{{"DISPLAY", display_->name()},
                                           {"TMPDIR", (dir_ / "tmp").string()},
                                           {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                           {"XDG_DATA_HOME", (dir_ / "data").string()}},
        (dir_ / "client.out").string());
    ASSERT_GT(client_->pid(), 0);
  }
  std::string Log() {
    std::string all;
    for (auto& e : fs::recursive_directory_iterator(dir_ / "root"))
      if (e.path().extension() == ".log") all += ReadAll(e.path());
    return all;
  }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"xdotool", "key", "--delay", "50"});
    display_->Run(keys);
  }
  bool MessageBoxShown() { return CountColour(display_->Screenshot(), kTitle[0], kTitle[1], kTitle[2]) > 300; }
  void ExpectNoBrowserFolderLeft() {
    for (auto& e : fs::directory_iterator(dir_ / "tmp"))
      EXPECT_NE(e.path().filename().string().rfind("tessera-chromium-", 0), 0u) << "left behind: " << e.path();
  }
  std::string Failure() { return "client output:\n" + ReadAll(dir_ / "client.out") + "\nlog:\n" + Log(); }
  // The browser's own process (the client's child).
  pid_t BrowserPid() {
    std::ifstream children("/proc/" + std::to_string(client_->pid()) + "/task/" + std::to_string(client_->pid()) +
                           "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  fs::path dir_;
  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<Child> wm_;
  std::unique_ptr<Child> client_;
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

INSTANTIATE_TEST_SUITE_P(WindowManagers, ScreenTest, testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
