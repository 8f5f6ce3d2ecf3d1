#pragma once
// The browser process of the Chromium page host: Debian's Chromium started
// from its library folder with the DevTools protocol on a pipe (the child
// reads requests on descriptor 3 and writes replies on descriptor 4), a
// fresh user-data folder, and the flags of a closed network. Stopping ends
// the browser's process group and removes the user-data folder.
//
// Thread: the owner's; another thread may read `from_browser` until the
// object is destroyed.

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The browser is missing, does not start, or stops answering.
class ChromiumError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ChromiumOptions {
  // The browser binary itself, not the launcher script on the PATH (which
  // adds flags of its own and runs checks that fail on some machines).
  std::string binary = "/usr/lib/chromium/chromium";
  enum class Display { Auto, Headless, Headful };
  // Auto: headful when a display is available ($DISPLAY or $WAYLAND_DISPLAY).
  Display display = Display::Auto;
  // An exam run: the headful window takes the whole screen.
  bool kiosk = false;
  // Debug mode: the page's context menu is allowed.
  bool debug = false;
  // Time-outs on the machine's clock.
  uint32_t start_timeout_ms = 30000;
  uint32_t reply_timeout_ms = 30000;
};

// The text that tells a person what to install.
extern const char kChromiumPackageHint[];

class ChromiumProcess {
 public:
  // Starts the browser; raises ChromiumError when the binary is missing or
  // cannot be started.
  ChromiumProcess(const ChromiumOptions& options, bool headless);
  // Stops the browser if it still runs, closes the pipe and removes the
  // user-data folder.
  ~ChromiumProcess();
  ChromiumProcess(const ChromiumProcess&) = delete;
  ChromiumProcess& operator=(const ChromiumProcess&) = delete;

  // The parent's ends of the pipe: requests go to `to_browser` (closed by
  // Stop), replies come from `from_browser` (closed with the object, so a
  // reader thread must have ended by then).
  int to_browser() const { return to_browser_; }
  int from_browser() const { return from_browser_; }
  pid_t pid() const { return pid_; }
  // True once the process has ended (it is reaped then).
  bool Exited();
  // Waits up to `grace_ms` (real time) for the process to end by itself,
  // then ends its process group; reaps it. Helper processes left in the
  // group by a browser that died on its own are ended too.
  void Stop(uint32_t grace_ms);
  // The last lines the browser wrote to its standard error, for messages.
  std::string OutputTail() const;

 private:
  void Launch(const ChromiumOptions& options, bool headless);
  // Stop, then closes the pipe and removes the user-data folder.
  void Release();
  bool WaitExit(uint32_t ms);
  void EndLeftoverHelpers();

  std::string user_data_;
  std::string output_file_;
  pid_t pid_ = -1;
  pid_t group_ = -1;  // the browser's process group, kept after it is reaped
  int to_browser_ = -1;
  int from_browser_ = -1;
};

}  // namespace platform
