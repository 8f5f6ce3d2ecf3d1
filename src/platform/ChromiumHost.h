#pragma once
// The Chromium page host: one browser process driven over the DevTools
// protocol on a pipe, whose page targets are the client's browsers (the main
// page, the print page, the sub-window), each attached as a session of its
// own (flattened sessions on the one pipe).
//
// A reader thread takes the replies and events off the pipe (JSON texts
// ended by a NUL byte) and posts them into the machine's message loop; they
// are handled there, on the user-interface thread, in order. No system code
// runs on the reader thread. The loop counts the host as outside work for as
// long as the pipe is open, so a virtual clock never runs ahead of it.
//
// Waiting for a reply (Call) handles, while it waits, the page requests that
// arrive (a page may need one answered before it can reply) and the other
// replies; events are kept for the loop, so no observer runs inside a wait.
// Every wait has the reply time-out, measured on the machine's clock.
//
// Page requests are served one at a time through UrlMon; while one is being
// served the page that made it may be blocked (a synchronous request), so
// nothing waits on a page then: see InRequest.
//
// Ownership: the program (or a test) owns the host; the browsers it makes
// belong to their controls and must be gone before the host. Thread:
// user-interface thread only (the reader is internal).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/ChromiumProcess.h"
#include "platform/Machine.h"

namespace platform {

class ChromiumBrowser;

class ChromiumHost {
 public:
  using Json = nlohmann::json;
  // The reply message: {"id", "result"} or {"id", "error"}.
  using ReplyHandler = std::function<void(const Json& reply)>;

  // Starts the browser and waits (up to the start time-out) until it
  // answers. Raises ChromiumError with a message for a person (what is
  // missing and which package to install, or why the start failed).
  static std::unique_ptr<ChromiumHost> Start(Machine& machine, ChromiumOptions options = {});
  // Closes the browser (ends it if it does not close in time) and removes
  // its user-data folder; takes back the browser factory if installed.
  ~ChromiumHost();
  ChromiumHost(const ChromiumHost&) = delete;
  ChromiumHost& operator=(const ChromiumHost&) = delete;

  // Makes the machine's new browsers pages of this host.
  void InstallBrowserFactory();
  // A new page: the first one takes the window the browser opened with;
  // with `own_window` (and a display) a page in a window of its own, placed
  // where its control's window is: a popup that the first page opens for
  // the client (no tabs, no address bar to type in), taken over when the
  // browser has made it; until then the page shows nothing and runs no
  // script. Any other page has no window.
  std::unique_ptr<ChromiumBrowser> NewBrowser(bool own_window = false);

  // Told of scripts that failed while nobody could wait for their result
  // (the platform layer writes no log; the program passes its log writer).
  void SetScriptErrorReporter(std::function<void(const std::string&)> reporter) {
    script_error_reporter_ = std::move(reporter);
  }
  void ReportScriptError(const std::string& message);
  // Told of what the locked browser refused (a new window, a navigation or
  // a request outside the exam's host, a download).
  void SetRefusalReporter(std::function<void(const std::string&)> reporter) {
    refusal_reporter_ = std::move(reporter);
  }
  void ReportRefusal(const std::string& message);
  // Called once, from the loop, when the browser has ended (exited,
  // crashed or was killed) while the host still runs.
  void SetEndedHandler(std::function<void()> handler) { ended_handler_ = std::move(handler); }

  Machine& machine() { return machine_; }
  const ChromiumOptions& options() const { return options_; }
  bool headless() const { return headless_; }
  // False once the pipe has closed (the browser ended).
  bool Connected();

  // ---- The protocol (browser-level when `session` is empty) ----------------
  // Sends without waiting; the reply goes to `on_reply` when it arrives.
  void Send(const std::string& session, const std::string& method, const Json& params,
            ReplyHandler on_reply = nullptr);
  // Sends and waits for the reply's result. Raises ChromiumError on an
  // error reply, on the time-out, or when the browser has gone.
  Json Call(const std::string& session, const std::string& method, const Json& params);
  Json Call(const std::string& session, const std::string& method, const Json& params, uint32_t timeout_ms);

  // True while a page request is being answered: the page may be blocked
  // until then, so script and other page work must be sent without waiting.
  bool InRequest() const { return !serving_.empty(); }
  // True while a request of that page is being answered (it may be blocked).
  bool Serving(const std::string& session) const;

 private:
  friend class ChromiumBrowser;
  friend class ChromiumWindow;
  ChromiumHost(Machine& machine, ChromiumOptions options, bool headless);

  // Sends one message; the id of its reply.
  int Write(const std::string& session, const std::string& method, const Json& params);
  void ReadLoop();
  void PostDrain();
  // Runs the messages taken off the pipe (from the loop).
  void Drain();
  // A message waiting to be handled: the kept events first, then the pipe's.
  bool TakeNext(Json& msg);
  void Handle(const Json& msg);
  void Resolve(const Json& reply);
  // Waits for the next message of the pipe, until `deadline_ms` of the clock.
  bool WaitForMessage(uint32_t deadline_ms);
  uint32_t Now();
  void Register(const std::string& session, ChromiumBrowser* browser) { sessions_[session] = browser; }
  void Unregister(const std::string& session) { sessions_.erase(session); }
  // The page target the browser opened with, once (null afterwards).
  std::string TakeInitialTarget();
  // Watches the browser's targets from the start: any page the client did
  // not make (a new window or tab, a page's window.open, developer tools)
  // is closed at once; downloads are refused.
  void Lock();
  void OnTargetCreated(const Json& info);
  // A popup of the first page, made for the client: attached and handed to
  // the page that waits for it.
  void Adopt(const std::string& target);
  // A page that goes before its window came.
  void Forget(ChromiumBrowser* browser);
  // The candidate's window: sized to the whole screen for an exam run
  // (a window manager may not be there to do it).
  void FitWindow(const std::string& target, const std::string& session);

  Machine& machine_;
  ChromiumOptions options_;
  bool headless_;
  std::unique_ptr<ChromiumProcess> process_;
  std::thread reader_;
  std::atomic<bool> stop_{false};

  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<Json> inbox_;  // from the reader
  bool closed_ = false;     // the pipe has ended

  std::deque<Json> kept_;  // events that arrived during a wait
  int next_id_ = 1;
  std::map<int, ReplyHandler> handlers_;
  std::map<int, Json> replies_;  // replies that a Call waits for
  std::map<std::string, ChromiumBrowser*> sessions_;
  bool initial_target_taken_ = false;
  std::vector<std::string> serving_;  // the pages whose requests are being answered
  std::string front_target_;          // the page in the browser's first window
  std::string front_session_;
  std::deque<ChromiumBrowser*> awaiting_windows_;  // pages whose popup has not come yet
  int windows_opened_ = 0;
  bool factory_installed_ = false;
  bool trace_ = false;  // $TESSERA_CHROMIUM_TRACE: the protocol on standard error
  std::function<void(const std::string&)> script_error_reporter_;
  std::function<void(const std::string&)> refusal_reporter_;
  std::function<void()> ended_handler_;
  bool ended_told_ = false;
  std::set<std::string> own_targets_;  // the pages the client made
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted tasks check it
};

}  // namespace platform
