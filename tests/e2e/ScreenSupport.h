#pragma once
// What the tests of the client on a real X display share: processes of the
// test's own, a wait that blocks on events (files changing below a folder, a
// process ending) instead of spinning, an Xvfb display driven with the X
// tools, and looks at the pixels of its screenshots.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ExamServer.h"
#include "platform/Bitmap.h"

namespace testing_support {

// True when `tool` is an executable on $PATH.
bool OnPath(const std::string& tool);

// The whole of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);

// A process this test started, in a process group of its own, with its
// standard output and error into `output`; the group is ended when dropped.
// `keep_fd` is handed to it as descriptor 3.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::string& output, int keep_fd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Becomes readable when the process ends (-1 when it could not be had).
  int ended_fd() const { return pidfd_; }
  // True once it has ended (its status kept).
  bool Ended();
  // Blocks until it ends or `ms` pass; true when it has ended.
  bool WaitEnded(int ms);
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Waits for a condition by blocking until something happens that may have
// changed it: a file created, written or closed in the watched folders (each
// with the folders that appear below it), or a watched process ending. As a
// safety net for what no file shows (the screen), it looks again at least
// every `kLookMs` milliseconds.
class EventWait {
 public:
  static constexpr int kLookMs = 250;

  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Watches `folder` and, with `tree`, every folder below it (also those
  // made later).
  void Watch(const std::filesystem::path& folder, bool tree);
  // Wakes the wait when `child` ends.
  void Watch(Child& child);
  // Looks at `done` until it holds or `ms` have passed.
  bool Until(const std::function<bool()>& done, int ms);

 private:
  void AddTree(const std::filesystem::path& folder);
  void Drain();

  int inotify_ = -1;
  std::vector<std::filesystem::path> trees_;
  std::vector<int> process_fds_;
};

// An X display of its own: Xvfb on a free display number, with the screen
// `width` x `height`. Files of the X tools go into `dir`.
class XDisplay {
 public:
  XDisplay(const std::filesystem::path& dir, int width, int height);
  const std::string& name() const { return name_; }

  // Runs an X tool on this display (waiting up to 30 s); its output.
  std::string Run(std::vector<std::string> argv);
  // The whole screen (empty when it could not be had).
  platform::Bitmap Screenshot();
  // The windows of the browser (a window manager's frames around them are
  // not counted), as the X server lists them.
  std::vector<std::string> BrowserWindows();

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Child> server_;
  std::string name_;
};

// A colour within a small distance of (r, g, b).
bool Near(platform::Color c, int r, int g, int b);
// How many pixels of every second row and column are near (r, g, b).
int CountColour(const platform::Bitmap& image, int r, int g, int b);

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int cx() const { return (left + right) / 2; }
  int cy() const { return (top + bottom) / 2; }
};
// The smallest box around the pixels near (r, g, b) below row `from_y`.
Box FindColour(const platform::Bitmap& image, int r, int g, int b, int from_y = 0);

// A copy of the built client (with the task-switch library it loads from its
// own folder) in `folder`, whose settings file names the exam server
// `server`; the copy's path.
std::filesystem::path PrivateClient(const std::filesystem::path& folder, const std::string& server);

// The file `name` (the answer file "answer.txt", an item's answer) in an
// uploaded result sealed with the default key; empty (with a test failure)
// when the result cannot be opened.
std::string FileInUpload(const std::filesystem::path& upload, const std::string& name);

// The answer file of the demo exam as both the scripted candidate and the
// person of the screen test answer it: the written answers and the counts
// of the three typing items, whole sets typed; then the marks of the Office
// items, which the two do not share (the scripted candidate edits).
inline constexpr char kDemoAnswers[] =
    "q1=SUM\r\nq2=転送\r\nq3=1,000 バイト\r\nq4==SUM(A1:A5)\r\nq5=Excel\r\nt6=28\r\nt7=44\r\nt8=42\r\n";
// A file of the demo's items (`relative` below the pack's item folder, as
// "X01/X01.xlsx"): a question document, whose bytes the answer starts from.
std::string DemoItemFile(const std::string& relative);

// The exam server of a demo run, not yet started: the demo exam sealed into
// `root`/packs as "demo.dat", uploads received into `root`/uploads.
std::unique_ptr<ExamServer> DemoExamServer(const std::filesystem::path& root);

// A test of the built client on an X display of its own, once per window
// manager ("none" or "openbox", the parameter): the display, the window
// manager, the client's private folders below `dir_` (its working root
// "root", "tmp" for the browser's user-data folder) and the waits.
// Skipped when the X tools or Chromium are missing.
class ScreenFixture : public testing::TestWithParam<const char*> {
 protected:
  ScreenFixture(int width, int height) : width_(width), height_(height) {}
  void SetUp() override;
  void TearDown() override;

  // Runs the client (`argv`) on the display with the test's folders.
  void StartProgram(const std::vector<std::string>& argv);
  // The client's desktop folder, the test's own.
  std::filesystem::path Desktop() const { return dir_ / "desktop"; }
  bool WaitUntil(const std::function<bool()>& done, int ms) { return events_.Until(done, ms); }
  // Every log file of the client's working root, joined.
  std::string Log();
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  // Real key presses (xdotool key names).
  void Keys(std::vector<std::string> keys);
  void ExpectNoBrowserFolderLeft();
  std::string Failure();

  int width_, height_;
  std::filesystem::path dir_;
  EventWait events_;
  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<Child> wm_;
  std::unique_ptr<Child> client_;
};

}  // namespace testing_support
