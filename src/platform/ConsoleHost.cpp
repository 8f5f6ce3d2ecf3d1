/*
 * Drives the client from a line-based JSON protocol on two descriptors. A reader thread splits the
 * input on newlines into a queue guarded by mu_ and posts to the user-interface loop. There
 * ReadNext handles one line at a time, and Handle turns it into a request, wait, click, key or
 * other command. Desktop, dialog and page events, command results and errors go out as JSON lines
 * on out_fd_. The loop's clock is held while more input may come, released during a wait and at
 * the end of input. Posted tasks carry a weak pointer to alive_ so that none runs after
 * destruction.
 */
#include "platform/ConsoleHost.h"

#include <nlohmann/json.hpp>

#include "platform/FormDescription.h"
#include "platform/PipeRecords.h"
#include "platform/Text.h"
#include "platform/office/OfficeConsole.h"

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// The replace handler turns invalid UTF-8 in strings into a replacement character instead of
// throwing.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Information: return "information";
    case DialogKind::Warning: return "warning";
    case DialogKind::Error: return "error";
    case DialogKind::Question: return "question";
    case DialogKind::Plain: return "plain";
  }
  // Reached only for a value outside the listed kinds.
  return "information";
}

const char* InputName(uint32_t message) {
  switch (message) {
    case WM_KEYDOWN: return "keydown";
    case WM_KEYUP: return "keyup";
    case WM_CHAR: return "char";
    case WM_SYSKEYDOWN: return "syskeydown";
    case WM_SYSKEYUP: return "syskeyup";
    case WM_SYSCHAR: return "syschar";
    case WM_LBUTTONDOWN: return "lbuttondown";
    case WM_LBUTTONUP: return "lbuttonup";
    case WM_LBUTTONDBLCLK: return "lbuttondblclk";
    case WM_RBUTTONDOWN: return "rbuttondown";
    case WM_RBUTTONUP: return "rbuttonup";
    case WM_RBUTTONDBLCLK: return "rbuttondblclk";
  }
  // Any other message gives null, and EmitInput then reports nothing.
  return nullptr;
}

// Messages in this range carry the pointer position in lparam, which EmitInput reports as x and y.
bool IsMouse(uint32_t message) { return message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK; }

// The client's visible form of a window class, front-most first.
Form* FindForm(Desktop& desktop, const std::string& window_class) {
  for (Hwnd h : desktop.TopLevelWindows()) {
    if (!SameText(desktop.GetClassName(h), window_class) || !desktop.IsWindowVisible(h)) continue;
    if (Form* form = Form::FromHandle(h)) return form;
  }
  return nullptr;
}

}  // namespace

// The events of another form's page, named by the form's class.
class ConsoleHost::PageWatch : public BrowserObserver {
 public:
  PageWatch(ConsoleHost& host, Browser& browser, std::string window)
      : host_(host), browser_(browser), window_(std::move(window)) {
    // The watch is owned by the host's pages_, keyed by the watched browser.
    browser_.AddObserver(this);
  }
  ~PageWatch() override {
    // After OnBrowserGone the browser is not touched again.
    if (!gone_) browser_.RemoveObserver(this);
  }
  void OnNavigate(const std::string& url) override { host_.EmitNavigate(url, window_); }
  void OnScript(const std::string&) override {}
  void OnDocumentComplete(const std::string&) override {}
  void OnPageInput(const Message& msg) override { host_.EmitInput(msg, window_); }
  const std::string& window() const { return window_; }
  void OnBrowserGone() override {
    gone_ = true;
    // gone_ is set before the erase so that the destructor this erase runs skips RemoveObserver.
    host_.pages_.erase(&browser_);  // deletes this watch: nothing may follow
  }

 private:
  ConsoleHost& host_;
  Browser& browser_;
  std::string window_;
  bool gone_ = false;
};

ConsoleHost::ConsoleHost(Machine& machine, Browser& browser, int in_fd, int out_fd)
    : machine_(machine), browser_(browser), in_fd_(in_fd), out_fd_(out_fd) {
  browser_.AddObserver(this);
  machine_.desktop().AddObserver(this);
  // Each dialog the shell shows is reported as a "dialog" event, with the result it ended with.
  machine_.shell().SetPresenter([this](const DialogRecord& d) {
    Json j;
    j["event"] = "dialog";
    j["kind"] = KindName(d.kind);
    j["caption"] = d.caption;
    j["text"] = d.text;
    j["result"] = d.result;
    Emit(Dump(j));
  });
}

ConsoleHost::~ConsoleHost() {
  if (wait_timer_) machine_.loop().KillTimer(wait_timer_);
  // stop_ is read by the reader thread between reads, so the join waits until the current read
  // returns.
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  HoldClock(false);
  pages_.clear();
  machine_.shell().SetPresenter(nullptr);
  machine_.desktop().RemoveObserver(this);
  browser_.RemoveObserver(this);
}

void ConsoleHost::Start() {
  // The clock is held from the start, so time does not run on while the driver may still send
  // lines.
  HoldClock(true);
  reader_ = std::thread([this] { ReadLoop(); });
}

void ConsoleHost::ReadLoop() {
  PipeRecords input(in_fd_, '\n');
  std::vector<std::string> read;
  while (!stop_) {
    PipeRecords::Outcome outcome = input.Read([&read](std::string_view line) { read.emplace_back(line); });
    // Nothing read: the loop goes round to look at stop_ again.
    if (outcome == PipeRecords::Outcome::Nothing) continue;
    // mu_ guards lines_ and eof_, which the user-interface thread reads in ReadNext.
    std::lock_guard lock(mu_);
    for (std::string& line : read) lines_.push_back(std::move(line));
    read.clear();
    if (outcome == PipeRecords::Outcome::Ended) eof_ = true;
    bool ended = eof_;
    // One task per batch of lines; at the end of input it also releases the clock and marks
    // input_ended_, so a later Wait does not hold the clock again.
    machine_.loop().Post([this, ended, alive = std::weak_ptr<int>(alive_)] {
      if (alive.expired()) return;
      if (ended) {
        input_ended_ = true;
        HoldClock(false);
      }
      ScheduleRead();
    });
    if (eof_) break;
  }
}

void ConsoleHost::HoldClock(bool hold) {
  // A second call with the same value does nothing, so BeginExternal and EndExternal always come
  // in pairs.
  if (hold == holding_clock_) return;
  holding_clock_ = hold;
  if (hold)
    machine_.loop().BeginExternal();
  else
    machine_.loop().EndExternal();
}

void ConsoleHost::ScheduleRead() {
  // Several requests before the posted task runs make one ReadNext.
  if (read_queued_) return;
  read_queued_ = true;
  machine_.loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    read_queued_ = false;
    ReadNext();
  });
}

bool ConsoleHost::MayRead() const {
  // A program that is ending (its main window closed) reads no more lines.
  if (waiting_ || settling_ || ending_ || machine_.loop().QuitRequested()) return false;
  // handling_ keeps the modal depth at which each line in progress started. A nested read is
  // allowed only inside a deeper modal loop: a line handled at depth 0 that opens a dialog at
  // depth 1 lets the next line (the click that closes it) in.
  return handling_.empty() || machine_.loop().modal_depth() > handling_.back();
}

void ConsoleHost::ReadNext() {
  if (!MayRead()) return;
  std::string line;
  {
    std::lock_guard lock(mu_);
    if (lines_.empty()) {
      // An empty queue with the input ended finishes; otherwise the reader's next post calls
      // again.
      if (eof_) Finish();
      return;
    }
    line = std::move(lines_.front());
    lines_.pop_front();
  }
  // Handle may run a modal loop that calls ReadNext again, so the depth is pushed before and
  // popped after.
  handling_.push_back(machine_.loop().modal_depth());
  made_input_ = false;
  Handle(line);
  handling_.pop_back();
  // A line that made input waits until the loop's queue is empty before the next line is read.
  if (made_input_) {
    made_input_ = false;
    settling_ = true;
    Settle();
  } else {
    ScheduleRead();
  }
}

void ConsoleHost::Settle() {
  // Runs behind what the input queued; whatever that queues in turn (a
  // filter passing a character on) goes ahead of the next look.
  machine_.loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    // Posts itself again until nothing else is queued ahead.
    if (!machine_.loop().QueueEmpty()) return Settle();
    settling_ = false;
    ScheduleRead();
  });
}

void ConsoleHost::Finish() {
  // Runs once; ending_ also makes MayRead refuse every later line.
  if (ending_) return;
  ending_ = true;
  // Input already on its way is delivered first.
  machine_.loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    finished_ = true;
    machine_.loop().Quit();
  });
}

void ConsoleHost::Run() {
  machine_.loop().RunUntil([this] { return finished_ || machine_.loop().QuitRequested(); });
}

void ConsoleHost::Handle(const std::string& line) {
  // Blank lines are skipped without an error.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  auto error = [this](const std::string& message) {
    Json j;
    j["event"] = "error";
    j["message"] = message;
    Emit(Dump(j));
  };
  // Parsing without exceptions: bad JSON comes back discarded.
  Json in = Json::parse(line, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return error("malformed line: " + line);
  try {
    // The first key found in this order decides the command, so a line with both "get" and "quit"
    // is a request. A key with a value of the wrong type falls through and ends as "unknown line".
    if (in.contains("get") && in["get"].is_string()) {
      std::string url = in["get"];
      Respond(url, RequestingPage(in).Request(url, BindInfo{"GET", {}}), in);
    } else if (in.contains("post") && in["post"].is_string()) {
      std::string url = in["post"];
      std::string body = in.contains("body") && in["body"].is_string() ? in["body"].get<std::string>() : "";
      Respond(url, RequestingPage(in).Request(url, BindInfo{"POST", body}), in);
    } else if (in.contains("wait") && in["wait"].is_number_unsigned()) {
      Wait(in["wait"].get<uint32_t>());
    } else if (in.contains("quit")) {
      Finish();
    } else if (in.contains("click") && in["click"].is_object()) {
      const Json& c = in["click"];
      if (!c.contains("window") || !c["window"].is_string() || !c.contains("control") || !c["control"].is_string())
        return error("click needs a window class and a control name: " + line);
      ClickControl(c["window"], c["control"]);
    } else if (in.contains("close") && in["close"].is_string()) {
      CloseWindow(in["close"]);
    } else if (in.contains("activate") && in["activate"].is_string()) {
      ActivateWindow(in["activate"]);
    } else if (in.contains("keydown")) {
      Key("keydown", in["keydown"]);
    } else if (in.contains("keyup")) {
      Key("keyup", in["keyup"]);
    } else if (in.contains("char")) {
      Key("char", in["char"]);
    } else if (in.contains("office")) {
      Emit(OfficeConsoleLine(machine_.office(), in["office"]));
      made_input_ = true;  // a dialog closed or a process ended is delivered first
    } else {
      error("unknown line: " + line);
    }
  } catch (const std::exception& e) {
    // Any failed command clears waiting_ so that reading is not left stopped.
    waiting_ = false;
    error(e.what());
  }
}

void ConsoleHost::Wait(uint32_t ms) {
  // A timer, not a nested loop: a modal window that a request opens during
  // the wait must not hold back the lines after it (the click that closes it).
  waiting_ = true;
  HoldClock(false);  // the driver's wait is what lets the clock run
  auto alive = std::weak_ptr<int>(alive_);
  // The callback kills its own timer, so it fires once.
  wait_timer_ = machine_.loop().SetTimer(ms, [this, alive] {
    if (alive.expired()) return;
    machine_.loop().KillTimer(wait_timer_);
    waiting_ = false;
    // Once the input has ended, the clock stays released.
    if (!input_ended_) HoldClock(true);
    ScheduleRead();
  });
}

void ConsoleHost::ClickControl(const std::string& window_class, const std::string& name) {
  Desktop& desktop = machine_.desktop();
  Form* form = FindForm(desktop, window_class);
  // Each failed check throws, and Handle reports it as an "error" event.
  if (!form) throw std::runtime_error("no window " + window_class);
  if (!desktop.IsWindowEnabled(form->handle())) throw std::runtime_error("window " + window_class + " is disabled");
  Control* control = form->FindControl(name);
  if (!control) throw std::runtime_error("no control " + name + " in " + window_class);
  if (!control->visible()) throw std::runtime_error("control " + name + " of " + window_class + " is hidden");
  if (!control->enabled()) throw std::runtime_error("control " + name + " of " + window_class + " is disabled");
  Point at;
  // ClickTarget gives the window to click and the point within it.
  Hwnd target = control->ClickTarget(&at);
  desktop.Click(target, at);
  made_input_ = true;
}

Hwnd ConsoleHost::VisibleWindow(const std::string& window_class) {
  Desktop& desktop = machine_.desktop();
  for (Hwnd h : desktop.TopLevelWindows())
    if (SameText(desktop.GetClassName(h), window_class) && desktop.IsWindowVisible(h)) return h;
  throw std::runtime_error("no window " + window_class);
}

void ConsoleHost::CloseWindow(const std::string& window_class) {
  // The close is posted, not sent, so it is handled by the loop; made_input_ makes the next line
  // wait for it.
  machine_.desktop().PostMessage(VisibleWindow(window_class), WM_SYSCOMMAND, SC_CLOSE, 0);
  made_input_ = true;
}

void ConsoleHost::ActivateWindow(const std::string& window_class) {
  // A click, not a task switch: the switch lock does not hold it back.
  machine_.desktop().SetForegroundWindow(VisibleWindow(window_class));
  made_input_ = true;
}

Hwnd ConsoleHost::InputTarget() {
  Desktop& desktop = machine_.desktop();
  // The focused window wins. Next comes the page's own window while visible. Otherwise the first
  // visible "Internet Explorer_Server" child of one of this process's top-level windows is found,
  // and it is given the focus.
  if (desktop.GetFocus()) return desktop.GetFocus();
  Hwnd page = browser_.ServerWindow();
  if (!page || !desktop.IsWindowVisible(page)) {
    page = 0;
    for (Hwnd top : desktop.TopLevelWindows()) {
      // Windows of other processes are skipped, and once a page is found the remaining ones are
      // too.
      if (page || desktop.GetWindowProcessId(top) != desktop.OwnProcessId()) continue;
      desktop.EnumChildWindows(top, [&](Hwnd h) {
        if (SameText(desktop.GetClassName(h), "Internet Explorer_Server") && desktop.IsWindowVisible(h)) page = h;
        // Returning false ends the enumeration as soon as a page is found.
        return page == 0;
      });
    }
  }
  if (page) desktop.SetFocus(page);
  return page;
}

void ConsoleHost::Key(const std::string& kind, const Json& code) {
  // Characters go up to 0xFFFF and key codes up to 0xFF, so a keydown of 256 is refused; the range
  // check also keeps the int conversion below in range.
  if (!code.is_number_unsigned() || code.get<uint64_t>() > (kind == "char" ? 0xFFFF : 0xFF))
    throw std::runtime_error(kind + " needs a " + (kind == "char" ? "character code" : "virtual-key code"));
  if (!InputTarget()) throw std::runtime_error("no window takes keyboard input");
  Desktop& desktop = machine_.desktop();
  int value = code.get<int>();
  if (kind == "keydown")
    desktop.KeyDown(value);
  else if (kind == "keyup")
    desktop.KeyUp(value);
  else
    desktop.TypeChar(static_cast<uint32_t>(value));
  made_input_ = true;
}

void ConsoleHost::EmitWindow(const char* action, Hwnd hwnd) {
  Json j;
  j["event"] = "window";
  j["action"] = action;
  Form* form = Form::FromHandle(hwnd);
  // A hidden window, or one that is not a form, is reported by class and caption only.
  if (form && std::string(action) != "hidden") {
    Json description = DescribeForm(*form);
    // The form's description is merged into the event, its keys overwriting any of the same name.
    for (auto it = description.begin(); it != description.end(); ++it) j[it.key()] = *it;
  } else {
    j["class"] = machine_.desktop().GetClassName(hwnd);
    j["caption"] = machine_.desktop().GetWindowText(hwnd);
  }
  Emit(Dump(j));
}

void ConsoleHost::OnWindowShown(Hwnd hwnd) {
  Form* form = Form::FromHandle(hwnd);
  if (!form) return;
  // shown_ limits "changed" and "hidden" events to windows that were reported shown, and reports
  // each hiding once.
  shown_.insert(hwnd);
  EmitWindow("shown", hwnd);
  WatchPages(*form);
  // A modal window opened by the line being handled lets the next one in.
  if (!handling_.empty()) ScheduleRead();
}

void ConsoleHost::OnWindowPainted(Hwnd hwnd) {
  if (shown_.count(hwnd)) EmitWindow("changed", hwnd);
}

void ConsoleHost::OnWindowHidden(Hwnd hwnd) {
  if (shown_.erase(hwnd)) EmitWindow("hidden", hwnd);
}

void ConsoleHost::WatchPages(Form& form) {
  Desktop& desktop = machine_.desktop();
  // The main page's own form is skipped: this host's own observer already reports that page,
  // without a window field.
  if (browser_.ControlWindow() && desktop.GetRoot(browser_.ControlWindow()) == form.handle()) return;
  for (Control* c : form.controls()) {
    auto* control = dynamic_cast<BrowserControl*>(c);
    // Each page is watched once, however often its form is shown.
    if (!control || pages_.count(&control->browser())) continue;
    Browser& page = control->browser();
    pages_[&page] = std::make_unique<PageWatch>(*this, page, form.class_name());
    // The page the form was given before it appeared.
    if (!page.LocationUrl().empty()) EmitNavigate(page.LocationUrl(), form.class_name());
  }
}

void ConsoleHost::OnPageInput(const Message& msg) { EmitInput(msg, ""); }

void ConsoleHost::EmitInput(const Message& msg, const std::string& window) {
  const char* name = InputName(msg.message);
  if (!name) return;
  Json j;
  j["event"] = "input";
  // An empty window means the main page, which the event reports without a window field.
  if (!window.empty()) j["window"] = window;
  j["message"] = name;
  if (IsMouse(msg.message)) {
    // lparam holds x in its low word and y in its high word.
    j["x"] = LoWord(msg.lparam);
    j["y"] = HiWord(msg.lparam);
  } else {
    j["code"] = msg.wparam;
  }
  Emit(Dump(j));
}

Browser& ConsoleHost::RequestingPage(const Json& line) {
  // Without a window the main page asks. Otherwise the window must be a string naming the class of
  // a watched form; anything else throws.
  if (!line.contains("window")) return browser_;
  if (line["window"].is_string())
    for (auto& [page, watch] : pages_)
      if (watch->window() == line["window"].get<std::string>()) return *page;
  throw std::runtime_error("no page of a window " + line["window"].dump());
}

void ConsoleHost::Respond(const std::string& url, const FetchResult& result, const Json& line) {
  Json j;
  j["event"] = "response";
  if (line.contains("window")) j["window"] = line["window"];
  j["url"] = url;
  j["ok"] = result.ok;
  // A body that is valid UTF-8 goes out as text, any other as base64 under its own key.
  if (IsValidUtf8(result.body))
    j["body"] = result.body.view();
  else
    j["base64"] = Base64Encode(result.body);
  Emit(Dump(j));
}

void ConsoleHost::Emit(const std::string& json_line) {
  WriteAll(out_fd_, json_line + "\n");  // false when the driver went away: nothing to tell
}

void ConsoleHost::OnNavigate(const std::string& url) { EmitNavigate(url, ""); }

void ConsoleHost::EmitNavigate(const std::string& url, const std::string& window) {
  Json j;
  j["event"] = "navigate";
  if (!window.empty()) j["window"] = window;
  j["url"] = url;
  Emit(Dump(j));
}

void ConsoleHost::OnScript(const std::string& text) {
  Json j;
  j["event"] = "script";
  j["text"] = text;
  Emit(Dump(j));
}

}  // namespace platform
