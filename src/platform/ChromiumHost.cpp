#include "platform/ChromiumHost.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/ChromiumBrowser.h"
#include "platform/PipeRecords.h"
#include "platform/ScreenFit.h"

namespace platform {

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// A browser that ends while a request is written must not end the client:
// the write fails (EPIPE) instead of raising SIGPIPE, unless the program
// chose its own handling.
void IgnoreBrokenPipes() {
  struct sigaction current{};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

std::string ErrorText(const nlohmann::json& reply) {
  const auto& e = reply["error"];
  if (e.is_object() && e.contains("message") && e["message"].is_string()) return e["message"];
  return e.dump();
}

// Events handled even while a reply is awaited: those a page may need
// handled before it can reply (its requests, the dialogs that block it),
// and its frames, which the browser sends no more of until they are taken.
bool HandledWhileWaiting(const std::string& method) {
  return method == "Fetch.requestPaused" || method == "Page.javascriptDialogOpening" ||
         method == "Page.screencastFrame";
}

}  // namespace

std::unique_ptr<ChromiumHost> ChromiumHost::Start(Machine& machine, ChromiumOptions options) {
  bool headless = options.display == ChromiumOptions::Display::Headless ||
                  (options.display == ChromiumOptions::Display::Auto && !HasDisplay());
  std::unique_ptr<ChromiumHost> host(new ChromiumHost(machine, std::move(options), headless));
  IgnoreBrokenPipes();
  host->process_ = std::make_unique<ChromiumProcess>(host->options_, headless);
  host->machine_.loop().BeginExternal();  // the reader ends it
  host->reader_ = std::thread([h = host.get()] { h->ReadLoop(); });
  try {
    host->Call("", "Browser.getVersion", Json::object(), host->options_.start_timeout_ms);
  } catch (const ChromiumError& e) {
    std::string tail = host->process_->OutputTail();
    throw ChromiumError(std::string("Chromium did not start (") + e.what() + ")" +
                        (tail.empty() ? "" : "; it wrote:\n" + tail));
  }
  host->Lock();
  return host;
}

ChromiumHost::ChromiumHost(Machine& machine, ChromiumOptions options, bool headless)
    : machine_(machine), options_(std::move(options)), headless_(headless) {
  const char* trace = std::getenv("TESSERA_CHROMIUM_TRACE");
  trace_ = trace && *trace;
}

ChromiumHost::~ChromiumHost() {
  if (factory_installed_) machine_.SetBrowserFactory(nullptr);
  for (auto& [session, browser] : sessions_) browser->HostGone();
  for (ChromiumBrowser* browser : awaiting_windows_) browser->HostGone();
  sessions_.clear();
  awaiting_windows_.clear();
  if (process_) {
    if (Connected()) Write("", "Browser.close", Json::object());
    process_->Stop(5000);
  }
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  process_.reset();
}

void ChromiumHost::InstallBrowserFactory() {
  machine_.SetBrowserFactory([this](bool own_window) -> std::unique_ptr<Browser> { return NewBrowser(own_window); });
  factory_installed_ = true;
}

std::unique_ptr<ChromiumBrowser> ChromiumHost::NewBrowser(bool own_window) {
  std::string target = TakeInitialTarget();
  bool front = !target.empty() && !headless_;
  if (target.empty() && own_window && !headless_ && !front_session_.empty()) {
    // A window the browser makes for a page's window.open has no tabs and
    // no address bar to type in, unlike one asked for directly; the first
    // page opens it for the client (it may be blocked in a request now, so
    // nothing waits for it here).
    std::unique_ptr<ChromiumBrowser> browser(new ChromiumBrowser(*this, "", ""));
    awaiting_windows_.push_back(browser.get());
    std::string name = "tessera_window_" + std::to_string(++windows_opened_);
    Send(front_session_, "Runtime.evaluate",
         {{"expression", "void window.open('about:blank', " + Json(name).dump() + ", 'popup,width=400,height=300')"},
          {"userGesture", true}});
    return browser;
  }
  if (target.empty()) {
    // Any further page (the print page) is a background page of the
    // window, never shown (a page hidden altogether draws nothing to capture).
    Json params = {{"url", "about:blank"}};
    if (!headless_) params["background"] = true;
    target = Call("", "Target.createTarget", params).value("targetId", "");
    own_targets_.insert(target);
  }
  Json attached = Call("", "Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
  std::string session = attached.value("sessionId", "");
  std::unique_ptr<ChromiumBrowser> browser(new ChromiumBrowser(*this, target, session));
  if (front) {
    front_target_ = target;
    front_session_ = session;
    FitWindow(target, session);
    // The window takes the keyboard at once, even with no window manager
    // to activate it.
    try {
      Call(session, "Page.bringToFront", Json::object());
    } catch (const ChromiumError&) {
    }
    browser->ShowForms();
    browser->FollowDesktop();
  }
  return browser;
}

void ChromiumHost::Lock() {
  // The browser may open with more than one tab (its start page besides
  // the empty one): one is kept as the window's page, the others closed.
  bool kept = false;
  for (const auto& t : Call("", "Target.getTargets", Json::object()).value("targetInfos", Json::array())) {
    std::string id = t.value("targetId", "");
    own_targets_.insert(id);
    if (t.value("type", "") != "page") continue;
    if (kept) Call("", "Target.closeTarget", {{"targetId", id}});
    kept = true;
  }
  Call("", "Target.setDiscoverTargets", {{"discover", true}});
  try {
    Call("", "Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}});
  } catch (const ChromiumError&) {
    // An older browser without download events still denies downloads.
    Call("", "Browser.setDownloadBehavior", {{"behavior", "deny"}});
  }
}

void ChromiumHost::OnTargetCreated(const Json& info) {
  std::string id = info.value("targetId", "");
  std::string type = info.value("type", "");
  if (own_targets_.count(id) || (type != "page" && type != "other")) return;
  if (type == "page" && !awaiting_windows_.empty() && info.value("openerId", "") == front_target_)
    return Adopt(id);
  std::string url = info.value("url", "");
  // The browser's own pages (developer tools) come as "other" targets too;
  // service workers and the like are left alone.
  if (type == "other" && url.rfind("devtools:", 0) != 0) return;
  own_targets_.insert(id);  // told once
  Send("", "Target.closeTarget", {{"targetId", id}});
  ReportRefusal("a new window was refused (" + (url.empty() ? std::string("about:blank") : url) + ")");
}

void ChromiumHost::Adopt(const std::string& target) {
  own_targets_.insert(target);
  ChromiumBrowser* browser = awaiting_windows_.front();
  awaiting_windows_.pop_front();
  std::weak_ptr<int> alive = browser->alive_;
  Send("", "Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
       [this, browser, alive, target](const Json& reply) {
         std::string session = reply.contains("result") ? reply["result"].value("sessionId", "") : "";
         if (alive.expired()) {
           Send("", "Target.closeTarget", {{"targetId", target}});  // nobody wants it any more
         } else if (!session.empty()) {
           browser->Adopt(target, session);
         }
       });
}

void ChromiumHost::Forget(ChromiumBrowser* browser) { std::erase(awaiting_windows_, browser); }

bool ChromiumHost::Serving(const std::string& session) const {
  return std::find(serving_.begin(), serving_.end(), session) != serving_.end();
}

void ChromiumHost::FitWindow(const std::string& target, const std::string& session) {
  if (!options_.kiosk) return;
  try {
    Json screen = Call(session, "Runtime.evaluate",
                       {{"expression", "[screen.width, screen.height]"}, {"returnByValue", true}});
    const Json& size = screen["result"]["value"];
    int width = size.at(0).get<int>(), height = size.at(1).get<int>();
    int window = Call("", "Browser.getWindowForTarget", {{"targetId", target}}).value("windowId", 0);
    // Bounds can be set in the normal state only; full screen comes after.
    Call("", "Browser.setWindowBounds", {{"windowId", window}, {"bounds", {{"windowState", "normal"}}}});
    Call("", "Browser.setWindowBounds",
         {{"windowId", window}, {"bounds", {{"left", 0}, {"top", 0}, {"width", width}, {"height", height}}}});
    Call("", "Browser.setWindowBounds", {{"windowId", window}, {"bounds", {{"windowState", "fullscreen"}}}});
    // Without a window manager the browser leaves the window a pixel short.
    if (process_) FitWindowsToScreenWithoutWindowManager(process_->pid());
  } catch (const std::exception&) {
    // The window keeps the size the browser gave it.
  }
}

std::string ChromiumHost::TakeInitialTarget() {
  if (initial_target_taken_) return "";
  initial_target_taken_ = true;
  Json targets = Call("", "Target.getTargets", Json::object());
  for (const auto& t : targets.value("targetInfos", Json::array()))
    if (t.value("type", "") == "page" && !t.value("attached", false)) return t.value("targetId", "");
  return "";
}

void ChromiumHost::ReportScriptError(const std::string& message) {
  if (script_error_reporter_) script_error_reporter_(message);
}

void ChromiumHost::ReportRefusal(const std::string& message) {
  if (refusal_reporter_) refusal_reporter_(message);
}

bool ChromiumHost::Connected() {
  std::lock_guard lock(mu_);
  return !closed_;
}

// ---- Sending ------------------------------------------------------------------------

int ChromiumHost::Write(const std::string& session, const std::string& method, const Json& params) {
  int id = next_id_++;
  Json msg = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) msg["sessionId"] = session;
  std::string text = msg.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (trace_) std::fprintf(stderr, "chromium <- %.300s\n", text.c_str());
  text.push_back('\0');
  // When the browser has gone the write fails; the reader sees the pipe end.
  if (process_) WriteAll(process_->to_browser(), text);
  return id;
}

void ChromiumHost::Send(const std::string& session, const std::string& method, const Json& params,
                        ReplyHandler on_reply) {
  if (!Connected()) return;
  int id = Write(session, method, params);
  if (on_reply) handlers_[id] = std::move(on_reply);
}

ChromiumHost::Json ChromiumHost::Call(const std::string& session, const std::string& method, const Json& params) {
  return Call(session, method, params, options_.reply_timeout_ms);
}

ChromiumHost::Json ChromiumHost::Call(const std::string& session, const std::string& method, const Json& params,
                                      uint32_t timeout_ms) {
  if (!Connected()) throw ChromiumError("the browser has ended");
  int id = Write(session, method, params);
  handlers_[id] = [this, id](const Json& reply) { replies_[id] = reply; };
  uint32_t deadline = Now() + timeout_ms;
  while (!replies_.count(id)) {
    Json msg;
    bool got = false;
    {
      std::lock_guard lock(mu_);
      if (!inbox_.empty()) {
        msg = std::move(inbox_.front());
        inbox_.pop_front();
        got = true;
      }
    }
    if (got) {
      if (msg.contains("id")) {
        Resolve(msg);
      } else if (HandledWhileWaiting(msg.value("method", ""))) {
        Handle(msg);
      } else {
        kept_.push_back(std::move(msg));
        PostDrain();
      }
      continue;
    }
    if (!WaitForMessage(deadline)) {
      handlers_.erase(id);
      if (!Connected()) throw ChromiumError(method + ": the browser has ended");
      throw ChromiumError(method + ": no reply within " + std::to_string(timeout_ms) + " ms");
    }
  }
  Json reply = std::move(replies_[id]);
  replies_.erase(id);
  if (reply.contains("error")) throw ChromiumError(method + ": " + ErrorText(reply));
  return reply.contains("result") ? reply["result"] : Json::object();
}

uint32_t ChromiumHost::Now() {
  // The virtual clock stands still while this thread waits for the browser,
  // so its waits are measured in real time.
  if (machine_.clock().IsVirtual())
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  return machine_.clock().NowMs();
}

bool ChromiumHost::WaitForMessage(uint32_t deadline_ms) {
  int32_t left = static_cast<int32_t>(deadline_ms - Now());
  std::unique_lock lock(mu_);
  if (!inbox_.empty()) return true;
  if (closed_ || left <= 0) return false;
  arrived_.wait_for(lock, std::chrono::milliseconds(std::min<int32_t>(left, 100)),
                    [this] { return !inbox_.empty() || closed_; });
  return true;  // the caller looks again, and at the deadline
}

// ---- Receiving ----------------------------------------------------------------------

void ChromiumHost::ReadLoop() {
  PipeRecords input(process_->from_browser(), '\0');
  while (!stop_) {
    bool any = false;
    PipeRecords::Outcome outcome = input.Read([&](std::string_view record) {
      Json msg = Json::parse(record, nullptr, false);
      if (msg.is_discarded() || !msg.is_object()) return;
      std::lock_guard lock(mu_);
      inbox_.push_back(std::move(msg));
      any = true;
    });
    if (any) {
      arrived_.notify_all();
      PostDrain();
    }
    if (outcome == PipeRecords::Outcome::Ended) break;
  }
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  arrived_.notify_all();
  PostDrain();
  machine_.loop().EndExternal();
}

void ChromiumHost::PostDrain() {
  machine_.loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) Drain();
  });
}

bool ChromiumHost::TakeNext(Json& msg) {
  if (!kept_.empty()) {
    msg = std::move(kept_.front());
    kept_.pop_front();
    return true;
  }
  std::lock_guard lock(mu_);
  if (inbox_.empty()) return false;
  msg = std::move(inbox_.front());
  inbox_.pop_front();
  return true;
}

void ChromiumHost::Drain() {
  Json msg;
  while (TakeNext(msg)) Handle(msg);
  if (ended_handler_ && !ended_told_ && !Connected()) {
    ended_told_ = true;
    ended_handler_();
  }
}

void ChromiumHost::Resolve(const Json& reply) {
  if (trace_) std::fprintf(stderr, "chromium -> %.300s\n", reply.dump().c_str());
  if (!reply["id"].is_number_integer()) return;
  auto it = handlers_.find(reply["id"].get<int>());
  if (it == handlers_.end()) return;
  ReplyHandler handler = std::move(it->second);
  handlers_.erase(it);
  if (handler) handler(reply);
}

void ChromiumHost::Handle(const Json& msg) {
  if (msg.contains("id")) return Resolve(msg);
  if (trace_) std::fprintf(stderr, "chromium -> %.300s\n", msg.dump().c_str());
  std::string method = msg.value("method", "");
  const Json& params = msg.contains("params") ? msg["params"] : Json::object();
  std::string session = msg.value("sessionId", "");
  if (session.empty() && method == "Target.targetCreated") return OnTargetCreated(params.value("targetInfo", Json::object()));
  if (session.empty() && method == "Target.detachedFromTarget") session = params.value("sessionId", "");
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  it->second->OnEvent(method, params);
}

}  // namespace platform
