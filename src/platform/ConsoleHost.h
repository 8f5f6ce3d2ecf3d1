#pragma once
// The console page host: the headless browser driven over a pair of file
// descriptors with one JSON object per line, so that any program can act as
// the page. The protocol is described in the README.
//
// A reader thread takes lines off the input and wakes the user-interface
// thread, which handles them in order, one at a time. The rule for reading the
// next pending line: nothing holds it back ("wait" running, input settling,
// the host ending), and either no line is being handled or the line being
// handled has opened a modal window whose loop now runs (lines that close it
// must get through). Lines that make input for the desktop (clicks, closes,
// keys, characters) hold the next line back until the loop has handled
// everything queued behind them, so a modal window closed by a click answers
// its request first and a character reaches the page before the next line.
// Every event that can make the rule true (a line ends, a window is shown,
// a wait ends, input settles, input arrives) asks for a read. End of input
// ends the host as "quit" does.
//
// The host shows the desktop to its driver: the client's forms as they are
// shown, repainted and hidden, and the input that reaches the page.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Browser.h"
#include "platform/Forms.h"
#include "platform/Machine.h"

namespace platform {

class ConsoleHost : public BrowserObserver, public DesktopObserver {
 public:
  ConsoleHost(Machine& machine, Browser& browser, int in_fd, int out_fd);
  ~ConsoleHost() override;

  // Starts reading input; Run then drives the loop until quit or end of input.
  void Start();
  void Run();
  bool Finished() const { return finished_; }

  // Writes one event line.
  void Emit(const std::string& json_line);

  void OnNavigate(const std::string& url) override;
  void OnScript(const std::string& text) override;
  void OnDocumentComplete(const std::string&) override {}
  void OnPageInput(const Message& msg) override;

  void OnWindowShown(Hwnd hwnd) override;
  void OnWindowHidden(Hwnd hwnd) override;
  void OnWindowPainted(Hwnd hwnd) override;
  void OnWindowDestroyed(Hwnd hwnd) override { OnWindowHidden(hwnd); }

 private:
  void ReadLoop();
  // Asks for a read: posts one read task unless one is already queued.
  void ScheduleRead();
  // The read task: handles the next line when the reading rule allows.
  void ReadNext();
  bool MayRead() const;
  // After an input line: the next line waits until the queue has drained.
  void Settle();
  // While the driver's input is open and no "wait" runs, the host counts as
  // external work, so the virtual clock does not run ahead of the driver.
  void HoldClock(bool hold);
  void Handle(const std::string& line);
  // The page a request line is made by: the main page, or with "window"
  // the page of that form (the sub-window) once it has been shown.
  Browser& RequestingPage(const nlohmann::ordered_json& line);
  // The response event, named by the line's window when it has one.
  void Respond(const std::string& url, const FetchResult& result, const nlohmann::ordered_json& line);
  void Finish();
  // Holds back the lines after a "wait" until `ms` have passed on the clock.
  void Wait(uint32_t ms);
  // Desktop input lines; raise std::runtime_error with the driver's error text.
  void ClickControl(const std::string& window_class, const std::string& control);
  void CloseWindow(const std::string& window_class);
  // Brings the window forward with the keyboard, as a click on its title
  // bar does.
  void ActivateWindow(const std::string& window_class);
  // The visible top-level window of that class (an error when none is).
  Hwnd VisibleWindow(const std::string& window_class);
  void Key(const std::string& kind, const nlohmann::ordered_json& code);
  // The window that keyboard input goes to: the focus, else the page.
  Hwnd InputTarget();
  void EmitWindow(const char* action, Hwnd hwnd);
  // Watches the pages of a form other than the main page's (the sub-window)
  // once it is shown, telling the page it already shows; their events name
  // the form's class.
  void WatchPages(Form& form);
  void EmitNavigate(const std::string& url, const std::string& window);
  void EmitInput(const Message& msg, const std::string& window);

  Machine& machine_;
  Browser& browser_;
  int in_fd_;
  int out_fd_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::deque<std::string> lines_;
  bool eof_ = false;
  bool waiting_ = false;
  MessageLoop::TimerId wait_timer_ = 0;
  bool made_input_ = false;  // the line being handled made desktop input
  bool settling_ = false;    // that input is still being handled
  bool read_queued_ = false;
  bool holding_clock_ = false;
  bool input_ended_ = false;  // end of input has reached the loop
  // For each line being handled (nested ones when a modal window reads on),
  // the modal depth of the loop when it began.
  std::vector<int> handling_;
  bool ending_ = false;    // quit or end of input: no more lines are read
  bool finished_ = false;  // the input before the end has been delivered
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // tasks posted by the host check it
  std::set<Hwnd> shown_;  // forms reported as shown
  class PageWatch;
  std::map<Browser*, std::unique_ptr<PageWatch>> pages_;  // the other forms' pages
};

}  // namespace platform
