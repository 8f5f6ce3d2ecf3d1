#pragma once
// The console page host: the headless browser driven over a pair of file
// descriptors with one JSON object per line, so that any program can act as
// the page. The protocol is described in the README.
//
// A reader thread takes lines off the input and posts them into the message
// loop; they are handled on the user-interface thread in order. A "wait"
// holds back the lines after it until its time has passed on the clock; a
// request that opens a modal window does not (lines that close it must get
// through). End of input ends the host as "quit" does.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Browser.h"
#include "platform/Machine.h"

namespace platform {

class ConsoleHost : public BrowserObserver {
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

 private:
  void ReadLoop();
  void Pump();
  void Handle(const std::string& line);
  void Respond(const std::string& url, const FetchResult& result);
  void Finish();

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
  bool finished_ = false;
};

}  // namespace platform
