/*
 * Supports the end-to-end tests: it starts programs as children in their own process group with
 * their output in a file, waits on them and on file events without sleeping, runs a private Xvfb
 * display and the X tools on it, finds colours in screenshots, and prepares the private client
 * copy, the encrypted demo pack and the exam server. EventWait polls an inotify descriptor and the
 * descriptors that children report for their end, so a wait wakes on a file change or a process
 * end and otherwise looks again every kLookMs. XDisplay starts Xvfb and each tool through Child.
 * ScreenFixture ties these together: SetUp makes the folder, display and watches; StartProgram
 * starts the client; TearDown ends the client, then the window manager, then the display, before
 * it removes the folder.
 */
#include "ScreenSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"
#include "platform/Png.h"

// The test's own environment, which each Child copies before applying its overrides.
extern char** environ;

namespace fs = std::filesystem;

namespace testing_support {

bool OnPath(const std::string& tool) {
  // An unset PATH reads as empty, so no tool is found.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::stringstream dirs(path);
  std::string dir;
  // Empty entries are skipped, and the tool must be executable, not merely present.
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Child --------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& output, int keep_fd) {
  // Inherited entries named in `env` are dropped, so `env` overrides them: with DISPLAY=:5 given,
  // the inherited DISPLAY is left out and DISPLAY=:5 is appended.
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
  }
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  // posix_spawn takes non-const arrays; the pointers stay valid because `argv` and `envs` outlive
  // the spawn.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input comes from /dev/null; output truncates `output`, and stderr is a duplicate of it, so
  // both streams land in one file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The kept descriptor becomes descriptor 3 in the child, which XDisplay hands to Xvfb's
  // -displayfd.
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own, whose id is the child's pid, so the destructor's kill(-pid_) also
  // reaches what the child started in that group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  // On failure pid_ is -1 and no pidfd is opened.
  if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // pidfd_ is -1 where the kernel refuses pidfd_open; WaitEnded then only checks once.
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  if (pid_ > 0 && !Ended()) {
    // The whole group is killed, then the child is reaped so it leaves no zombie.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

bool Child::Ended() {
  // The status is cached because waitpid can reap a child only once.
  if (ended_) return true;
  if (pid_ <= 0) return false;
  int status;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  ended_ = true;
  // A normal exit gives its code; a signal gives 128 plus its number, so SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool Child::WaitEnded(int ms) {
  // Without a pidfd this is a single non-blocking check.
  if (Ended() || pidfd_ < 0) return Ended();
  struct pollfd p{pidfd_, POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Ended()) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    // The time left is recomputed each round, so repeated wake-ups do not stretch the time-out.
    if (left <= 0) return false;
    // The pidfd turns readable when the process ends; EINTR just loops, and another poll error
    // gives the current state.
    if (poll(&p, 1, left) < 0 && errno != EINTR) return Ended();
  }
  return true;
}

// ---- EventWait ----------------------------------------------------------------

EventWait::EventWait() : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

EventWait::~EventWait() {
  if (inotify_ >= 0) close(inotify_);
}

// With `tree` false only the folder itself is watched; with `tree` true the root is remembered so
// that Drain adds subfolders made later.
void EventWait::Watch(const fs::path& folder, bool tree) {
  if (!tree) {
    if (inotify_ >= 0)
      inotify_add_watch(inotify_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    return;
  }
  trees_.push_back(folder);
  AddTree(folder);
}

void EventWait::Watch(Child& child) {
  // A child without a pidfd cannot wake a wait.
  if (child.ended_fd() >= 0) process_fds_.push_back(child.ended_fd());
}

void EventWait::AddTree(const fs::path& folder) {
  if (inotify_ < 0) return;
  std::error_code ec;
  inotify_add_watch(inotify_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
  // An error, such as a folder not there, ends the walk quietly.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec))
      inotify_add_watch(inotify_, it->path().c_str(),
                        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
}

void EventWait::Drain() {
  char buffer[16384];
  // The descriptor is non-blocking, so the loop ends once the queue is empty; the events are
  // thrown away, since callers re-check their own condition.
  while (inotify_ >= 0 && read(inotify_, buffer, sizeof buffer) > 0) {
  }
  // Folders made meanwhile are watched from now on (adding one twice is
  // harmless).
  for (const auto& tree : trees_) AddTree(tree);
}

// `done` is tested first, so a condition already true returns true at once, even with `ms` 0;
// false means the time ran out.
bool EventWait::Until(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    std::vector<struct pollfd> fds;
    if (inotify_ >= 0) fds.push_back({inotify_, POLLIN, 0});
    for (int fd : process_fds_) fds.push_back({fd, POLLIN, 0});
    // Capped at kLookMs so that conditions no file shows, such as screen contents, are still
    // looked at again.
    poll(fds.data(), fds.size(), std::min(left, kLookMs));
    Drain();
    // A process that has ended stays readable: it woke this wait once.
    process_fds_.erase(std::remove_if(process_fds_.begin(), process_fds_.end(),
                                      [&](int fd) {
                                        // An ended process's descriptor stays readable, and
                                        // keeping it would make every later poll return at once.
                                        struct pollfd p{fd, POLLIN, 0};
                                        return poll(&p, 1, 0) > 0;
                                      }),
                       process_fds_.end());
  }
  return true;
}

// ---- XDisplay -----------------------------------------------------------------

XDisplay::XDisplay(const fs::path& dir, int width, int height) : dir_(dir) {
  // Xvfb writes the display number it chose, then a newline, to descriptor 3, the pipe's write
  // end.
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                               std::to_string(width) + "x" + std::to_string(height) + "x24"},
      std::map<std::string, std::string>{}, (dir / "xvfb.log").string(), fds[1]);
  // The parent's copy of the write end is closed so that the read sees end of file if Xvfb dies.
  close(fds[1]);
  std::string number;
  // The read waits up to 20 s for each byte and stops at the newline, at end of file or at the
  // time-out: "12\n" gives ":12", and nothing gives an empty name, which SetUp reports.
  struct pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

std::string XDisplay::Run(std::vector<std::string> argv) {
  fs::path out = dir_ / "tool.out";
  // Each tool overwrites tool.out; the output is read after at most 30 s, whatever the exit
  // status.
  Child tool(argv, {{"DISPLAY", name_}}, out.string());
  tool.WaitEnded(30000);
  return ReadAll(out);
}

platform::Bitmap XDisplay::Screenshot() {
  fs::path shot = dir_ / "screen.png";
  // The old shot is removed so that a failed import cannot return a stale image; a failed decode
  // gives an empty Bitmap.
  fs::remove(shot);
  Run({"import", "-window", "root", shot.string()});
  try {
    return platform::DecodePng(ReadAll(shot));
  } catch (const std::exception&) {
    return platform::Bitmap();
  }
}

std::vector<std::string> XDisplay::BrowserWindows() {
  std::vector<std::string> found;
  std::stringstream lines(Run({"xwininfo", "-root", "-tree"}));
  std::string line;
  while (std::getline(lines, line))
    if (line.find("\"Chromium-browser\")") != std::string::npos) found.push_back(line);
  return found;
}

// ---- Pixels -------------------------------------------------------------------

bool Near(platform::Color c, int r, int g, int b) {
  // Each channel may be off by 6, so a red of 0x1f (31) matches 25 to 37.
  auto close = [](int x, int y) { return std::abs(x - y) <= 6; };
  return close(platform::RedOf(c), r) && close(platform::GreenOf(c), g) && close(platform::BlueOf(c), b);
}

int CountColour(const platform::Bitmap& image, int r, int g, int b) {
  int n = 0;
  // Every second pixel in both directions, so the count is about a quarter of the matching pixels.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) n += Near(image.Pixel(x, y), r, g, b);
  return n;
}

Box FindColour(const platform::Bitmap& image, int r, int g, int b, int from_y) {
  // Starts inverted (left at the width, right at -1) and stays so when no pixel at or below
  // `from_y` matches.
  Box box{image.width(), image.height(), -1, -1};
  for (int y = from_y; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Near(image.Pixel(x, y), r, g, b)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// ---- The client ---------------------------------------------------------------

fs::path PrivateClient(const fs::path& folder, const std::string& server) {
  fs::create_directories(folder);
  // The client's files are copied together so that the tessera.ini written beside the copy is the
  // one it reads.
  for (const char* file : {"tessera", "libexamina.so", "wscript.exe"})
    fs::copy_file(fs::path(TESSERA_BINARY_DIR) / file, folder / file, fs::copy_options::overwrite_existing);
  // The ini points uploads at the server's /upload path, with CRLF line ends.
  std::ofstream(folder / "tessera.ini", std::ios::binary) << "[demo]\r\nserver=" << server << "/upload\r\n";
  return folder / "tessera";
}

std::string FileInUpload(const fs::path& upload, const std::string& name) {
  // Opens the upload with the same default key DemoExamServer packs with; a load failure is a
  // non-fatal failure and gives "".
  TResourcePack result = TResourcePack::CreateFromFile(upload.string(), TCrypto::DefaultKey());
  if (result.LoadFailed) {
    ADD_FAILURE() << upload << ": " << result.LoadError;
    return "";
  }
  std::string file;
  for (size_t i = 0; i < result.Count(); ++i)
    if (fs::path(result.Names(i)).filename() == name) file = result.ItemStream(i);
  return file;
}

std::string DemoItemFile(const std::string& relative) {
  return ReadAll(fs::path(TESSERA_BINARY_DIR "/demo/exam/item") / relative);
}

std::unique_ptr<ExamServer> DemoExamServer(const fs::path& root) {
  fs::create_directories(root / "packs");
  fs::create_directories(root / "uploads");
  // The pack is built from the built demo exam folder and encrypted with the default key.
  TResourcePack::CreateFromFolder(TESSERA_BINARY_DIR "/demo/exam")
      .SaveToFile((root / "packs" / "demo.dat").string(), TCrypto::DefaultKey());
  ExamServerOptions options;
  options.pack_folder = (root / "packs").string();
  options.upload_folder = (root / "uploads").string();
  return std::make_unique<ExamServer>(options);
}

// ---- ScreenFixture ------------------------------------------------------------

void ScreenFixture::SetUp() {
  // GTEST_SKIP leaves SetUp only, so derived fixtures check IsSkipped before going on.
  for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "setxkbmap", "import"})
    if (!OnPath(tool))
      GTEST_SKIP() << tool
                   << " is missing: install xvfb, xdotool, x11-utils, x11-xkb-utils and imagemagick (scripts/setup.sh)";
  if (access("/usr/lib/chromium/chromium", X_OK) != 0) GTEST_SKIP() << "Chromium is missing (package chromium)";
  std::string wm = GetParam();
  if (wm == "openbox" && !OnPath("openbox")) GTEST_SKIP() << "openbox is missing";
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  // Short: the browser's socket path below it has a length limit.
  std::string suite = test->test_suite_name();
  // Parameterised suites are named like "WindowManagers/DemoScreenTest"; without a slash, npos + 1
  // wraps to 0 and the whole name is kept.
  suite = suite.substr(suite.rfind('/') + 1);
  dir_ = fs::temp_directory_path() / ("tessera-screen-" + std::to_string(getpid()) + "-" + suite + "-" + wm);
  // Clears what an earlier run with the same pid, suite and window manager left.
  fs::remove_all(dir_);
  for (const char* d : {"tmp", "runtime", "data", "root", "x"}) fs::create_directories(dir_ / d);
  // The X tools' files lie apart, so that a look at the screen does not
  // itself wake the next wait.
  display_ = std::make_unique<XDisplay>(dir_ / "x", width_, height_);
  ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start: " << ReadAll(dir_ / "x" / "xvfb.log");
  events_.Watch(dir_, false);
  events_.Watch(dir_ / "root", true);
  if (wm == "openbox")
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox"},
                                  std::map<std::string, std::string>{{"DISPLAY", display_->name()}},
                                  (dir_ / "openbox.log").string());
}

void ScreenFixture::TearDown() {
  // The client goes first, then the window manager, then the display it runs on.
  client_.reset();
  wm_.reset();
  display_.reset();
  std::error_code ec;  // a browser left behind may still be removing its files
  // Errors are ignored.
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void ScreenFixture::StartProgram(const std::vector<std::string>& argv) {
  fs::create_directories(Desktop());
  // Only these variables are overridden; the rest are inherited from the test.
  client_ = std::make_unique<Child>(argv,
                                    std::map<std::string, std::string>{{"DISPLAY", display_->name()},
                                                                       {"TMPDIR", (dir_ / "tmp").string()},
                                                                       {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                                                       {"XDG_DATA_HOME", (dir_ / "data").string()},
                                                                       {"XDG_DESKTOP_DIR", Desktop().string()}},
                                    (dir_ / "client.out").string());
  ASSERT_GT(client_->pid(), 0);
  // Lets waits wake as soon as the client ends.
  events_.Watch(*client_);
}

std::string ScreenFixture::Log() {
  std::string all;
  std::error_code ec;
  // Every .log file below root, joined in the directory walk's order.
  for (fs::recursive_directory_iterator it(dir_ / "root", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".log") all += ReadAll(it->path());
  return all;
}

void ScreenFixture::Keys(std::vector<std::string> keys) {
  // 50 ms between keys.
  keys.insert(keys.begin(), {"xdotool", "key", "--delay", "50"});
  display_->Run(keys);
}

void ScreenFixture::ExpectNoBrowserFolderLeft() {
  for (auto& e : fs::directory_iterator(dir_ / "tmp"))
    EXPECT_NE(e.path().filename().string().rfind("tessera-chromium-", 0), 0u) << "left behind: " << e.path();
}

std::string ScreenFixture::Failure() {
  return "client output:\n" + ReadAll(dir_ / "client.out") + "\nlog:\n" + Log();
}

}  // namespace testing_support
