#include "platform/ChromiumBrowser.h"

#include "platform/ChromiumHost.h"
#include "platform/Machine.h"
#include "platform/Png.h"
#include "platform/Text.h"
#include "platform/VirtualHost.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Content types by extension; other paths get none and the browser works
// the type out from the data, as it does for any server that sends none.
const char* ContentType(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  std::string ext = LowerAscii(name.substr(dot + 1));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"},      {"htm", "text/html"},         {"js", "text/javascript"},
      {"css", "text/css"},        {"json", "application/json"}, {"xml", "text/xml"},
      {"txt", "text/plain"},      {"png", "image/png"},         {"gif", "image/gif"},
      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},       {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},   {"ico", "image/x-icon"},      {"woff", "font/woff"},
      {"woff2", "font/woff2"},    {"ttf", "font/ttf"},          {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},       {"mp4", "video/mp4"},         {"pdf", "application/pdf"},
  };
  for (auto& [e, type] : kTypes)
    if (ext == e) return type;
  return nullptr;
}

// The body of a paused request: its entries (base64) or its text.
std::string PostBody(const Json& request) {
  if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
    std::string body;
    for (const auto& entry : request["postDataEntries"]) {
      if (entry.contains("bytes") && entry["bytes"].is_string()) body += Base64Decode(entry["bytes"].get<std::string>());
    }
    return body;
  }
  return request.value("postData", "");
}

// The exception a result of Runtime.evaluate tells of; empty when it ran.
std::string ExceptionText(const Json& result) {
  if (!result.contains("exceptionDetails")) return "";
  const Json& details = result["exceptionDetails"];
  if (details.contains("exception") && details["exception"].contains("description")) {
    std::string d = details["exception"]["description"].get<std::string>();
    return d.substr(0, d.find('\n'));
  }
  return details.value("text", "script error");
}

// The failure a whole reply of Runtime.evaluate tells of.
std::string ScriptFailure(const Json& reply) {
  if (reply.contains("error")) return reply["error"].value("message", "the page did not run the script");
  return reply.contains("result") ? ExceptionText(reply["result"]) : "";
}

// Where a page of an exam run may go: the exam's host and the empty page.
bool Allowed(const std::string& url) {
  return url.rfind(VirtualSiteRoot(), 0) == 0 || url == "about:blank" || url.rfind("about:blank#", 0) == 0;
}

// Counts a request of a page as being answered for as long as it lives.
class RequestScope {
 public:
  RequestScope(std::vector<std::string>& serving, const std::string& session) : serving_(serving) {
    serving_.push_back(session);
  }
  ~RequestScope() { serving_.pop_back(); }

 private:
  std::vector<std::string>& serving_;
};

}  // namespace

// The document: its window runs script, its view object captures.
class ChromiumBrowser::Page : public HtmlDocument, public HtmlWindow, public ViewObject {
 public:
  explicit Page(ChromiumBrowser& owner) : owner_(owner) {}
  std::string Url() const override { return owner_.location_; }
  HtmlWindow& ParentWindow() override { return *this; }
  BodyStyle& BodyStyleRef() override { return style_; }
  ViewObject* QueryViewObject() override { return this; }
  void ExecScript(const std::string& text, const std::string& language) override { owner_.RunScript(text, language); }
  HRESULT Draw(Bitmap& target, const Rect&) override { return owner_.Capture(target); }
  const BodyStyle& style() const { return style_; }

 private:
  ChromiumBrowser& owner_;
  BodyStyle style_;
};

ChromiumBrowser::ChromiumBrowser(ChromiumHost& host, std::string target, std::string session)
    : host_(&host), target_(std::move(target)), session_(std::move(session)), page_(std::make_unique<Page>(*this)) {
  location_ = "about:blank";
  if (!session_.empty()) Begin();
}

void ChromiumBrowser::Adopt(const std::string& target, const std::string& session) {
  target_ = target;
  session_ = session;
  own_window_ = true;
  Begin();
  PlaceWindow();
  if (navigation_waits_) host_->Send(session_, "Page.navigate", {{"url", location_}});
  navigation_waits_ = false;
}

void ChromiumBrowser::Begin() {
  ChromiumHost& host = *host_;
  host.Register(session_, this);
  std::string script = PageInputScript(host.options().debug);
  // The page's events and script are set up before anything loads in it
  // (a navigation sent early can finish before its load event is reported).
  SendOrCall("Page.enable", Json::object());
  SendOrCall("Runtime.enable", Json::object());  // binding calls are reported only then
  SendOrCall("Runtime.addBinding", {{"name", std::string(kInputBinding)}});
  SendOrCall("Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
  SendOrCall("Runtime.evaluate", {{"expression", script}});  // the document it has now
  Json patterns = Json::array({{{"urlPattern", VirtualSiteRoot() + "*"}, {"requestStage", "Request"}}});
  // An exam run sees every request, and refuses those outside the exam.
  if (host.options().kiosk) patterns.push_back({{"urlPattern", "*"}, {"requestStage", "Request"}});
  SendOrCall("Fetch.enable", {{"patterns", patterns}});
  // Every frame the page shows, for captures while it cannot draw.
  SendOrCall("Page.startScreencast", {{"format", "png"}});
}

ChromiumBrowser::~ChromiumBrowser() {
  window_.reset();
  overlay_.reset();
  if (!host_) return;
  if (session_.empty()) {
    host_->Forget(this);
    return;
  }
  host_->Unregister(session_);
  host_->Send("", "Target.closeTarget", {{"targetId", target_}});
}

void ChromiumBrowser::HostGone() {
  window_.reset();
  overlay_.reset();
  host_ = nullptr;
}

void ChromiumBrowser::ShowForms() {
  if (host_ && !overlay_) overlay_ = std::make_unique<ChromiumOverlay>(*host_, *this);
}

void ChromiumBrowser::FollowDesktop() {
  if (host_ && !window_) window_ = std::make_unique<ChromiumWindow>(*host_, *this);
}

void ChromiumBrowser::SendOrCall(const std::string& method, const Json& params) {
  if (host_->InRequest())
    host_->Send(session_, method, params);
  else
    host_->Call(session_, method, params);
}

HtmlDocument* ChromiumBrowser::Document() { return host_ ? page_.get() : nullptr; }

void ChromiumBrowser::Navigate(const std::string& url) {
  location_ = url;
  for (auto* o : observers_) o->OnNavigate(url);
  if (!host_) return;
  navigation_waits_ = session_.empty();  // its window has not come yet
  if (navigation_waits_) return;
  FollowControlSize();
  PlaceWindow();
  host_->Send(session_, "Page.navigate", {{"url", url}});
}

void ChromiumBrowser::PlaceWindow() {
  if (!own_window_ || !desktop() || !ControlWindow()) return;
  Rect r = desktop()->GetWindowRect(desktop()->GetRoot(ControlWindow()));
  if (r.width() <= 0 || r.height() <= 0) return;
  ChromiumHost* host = host_;
  Json bounds = {{"left", r.left}, {"top", r.top}, {"width", r.width()}, {"height", r.height()}};
  host_->Send("", "Browser.getWindowForTarget", {{"targetId", target_}}, [host, bounds](const Json& reply) {
    if (!reply.contains("result")) return;
    int window = reply["result"].value("windowId", 0);
    host->Send("", "Browser.setWindowBounds", {{"windowId", window}, {"bounds", bounds}});
  });
}

void ChromiumBrowser::BringToFront() {
  if (own_window_ && Live()) host_->Send(session_, "Page.bringToFront", Json::object());
}

void ChromiumBrowser::CloseOwnForm() {
  if (!own_window_ || !desktop() || !ControlWindow()) return;
  desktop()->PostMessage(desktop()->GetRoot(ControlWindow()), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ChromiumBrowser::FollowControlSize() {
  // A page in a window of its own keeps the window's size.
  if (!host_->headless() || !desktop() || !ControlWindow()) return;
  Rect c = desktop()->GetClientRect(ControlWindow());
  if (c.width() > 0 && c.height() > 0) SetViewport(c.width(), c.height());
}

void ChromiumBrowser::SetViewport(int width, int height) {
  if (width == viewport_width_ && height == viewport_height_) return;
  SendOrCall("Emulation.setDeviceMetricsOverride",
             {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
  viewport_width_ = width;
  viewport_height_ = height;
}

FetchResult ChromiumBrowser::Request(const std::string& url, const BindInfo& bind_info) {
  if (!host_) return FetchResult{};
  return host_->machine().urlmon().Fetch(url, bind_info);
}

HRESULT ChromiumBrowser::TranslateAccelerator(const Message&) { return S_FALSE; }

// ---- Events -----------------------------------------------------------------------

void ChromiumBrowser::OnEvent(const std::string& method, const Json& params) {
  if (overlay_) overlay_->OnEvent(method, params);
  if (method == "Fetch.requestPaused") {
    Serve(params);
  } else if (method == "Page.frameNavigated") {
    const Json& frame = params.contains("frame") ? params["frame"] : Json::object();
    if (!frame.contains("parentId") && !Refused(frame))
      location_ = frame.value("url", location_) + frame.value("urlFragment", "");
  } else if (method == "Page.loadEventFired") {
    ++loads_;
    FollowControlSize();
    for (auto* o : observers_) o->OnDocumentComplete(location_);
  } else if (method == "Runtime.bindingCalled") {
    if (params.value("name", "") == kInputBinding) OnReport(params.value("payload", ""));
  } else if (method == "Page.screencastFrame") {
    last_frame_ = params.value("data", "");
    const Json& meta = params.contains("metadata") ? params["metadata"] : Json::object();
    frame_width_ = static_cast<int>(meta.value("deviceWidth", 0.0));
    frame_height_ = static_cast<int>(meta.value("deviceHeight", 0.0));
    host_->Send(session_, "Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}});
  } else if (method == "Inspector.detached" || method == "Target.detachedFromTarget") {
    if (!detached_) CloseOwnForm();
    detached_ = true;  // the page's process has gone: nothing will answer
  } else if (method == "Page.javascriptDialogOpening") {
    // Nobody could answer a dialog of a page without a window.
    if (host_->headless()) host_->Send(session_, "Page.handleJavaScriptDialog", {{"accept", true}});
  }
}

bool ChromiumBrowser::Refused(const Json& frame) {
  if (!host_->options().kiosk) return false;
  std::string url = frame.value("unreachableUrl", frame.value("url", ""));
  if (Allowed(url)) return false;
  // Whatever got past the request check (a file or data address) goes no
  // further: the page goes back where it was.
  host_->ReportRefusal("a navigation was refused (" + url.substr(0, 200) + ")");
  host_->Send(session_, "Page.navigate", {{"url", Allowed(location_) ? location_ : std::string("about:blank")}});
  return true;
}

void ChromiumBrowser::Serve(const Json& params) {
  std::string id = params.value("requestId", "");
  const Json& request = params.contains("request") ? params["request"] : Json::object();
  std::string url = request.value("url", "");
  if (url.rfind(VirtualSiteRoot(), 0) != 0) {
    host_->ReportRefusal("a request was refused (" + url.substr(0, 200) + ")");
    host_->Send(session_, "Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}});
    return;
  }
  BindInfo bind;
  bind.verb = request.value("method", "GET");
  FetchResult result;
  try {
    bind.body = PostBody(request);
    RequestScope scope(host_->serving_, session_);
    result = Request(request.value("url", ""), bind);
  } catch (const std::exception&) {
    result = FetchResult{};  // the request ends without data
  }
  if (!host_) return;  // the host went while the request was answered
  if (!result.ok) {
    host_->Send(session_, "Fetch.failRequest", {{"requestId", id}, {"errorReason", "Failed"}});
    return;
  }
  Json headers = Json::array({{{"name", "Cache-Control"}, {"value", "no-store"}}});
  if (const char* type = ContentType(request.value("url", ""))) headers.push_back({{"name", "Content-Type"}, {"value", type}});
  host_->Send(session_, "Fetch.fulfillRequest",
              {{"requestId", id}, {"responseCode", 200}, {"responseHeaders", headers}, {"body", Base64Encode(result.body)}});
}

// ---- Script -----------------------------------------------------------------------

Json ChromiumBrowser::Evaluate(const std::string& expression) {
  if (!Live()) throw ScriptError("the page has ended");
  Json result;
  try {
    result = host_->Call(session_, "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
  } catch (const ChromiumError& e) {
    throw ScriptError(e.what());
  }
  std::string failure = ExceptionText(result);
  if (!failure.empty()) throw ScriptError(failure);
  return result.contains("result") ? result["result"].value("value", Json()) : Json();
}

void ChromiumBrowser::RunScript(const std::string& text, const std::string& language) {
  if (!SameText(language, "JavaScript")) throw ScriptError("unknown script language " + language);
  if (!Live()) throw ScriptError("the page has ended");
  // Observers (a console driver) hear of every script, as with the headless host.
  for (auto* o : observers_) o->OnScript(text);
  if (!host_->InRequest()) {
    Evaluate(text);
    return;
  }
  ChromiumHost* host = host_;
  host_->Send(session_, "Runtime.evaluate", {{"expression", text}}, [host, text](const Json& reply) {
    std::string failure = ScriptFailure(reply);
    if (!failure.empty()) host->ReportScriptError(failure + ": " + text);
  });
}

// ---- Capture -----------------------------------------------------------------------

HRESULT ChromiumBrowser::Capture(Bitmap& target) {
  if (!Live() || target.empty()) return E_FAIL;
  try {
    const BodyStyle& style = page_->style();
    std::string apply;
    if (!style.overflow_x.empty()) apply += "document.body.style.overflowX=" + Json(style.overflow_x).dump() + ";";
    if (!style.overflow_y.empty()) apply += "document.body.style.overflowY=" + Json(style.overflow_y).dump() + ";";
    if (!apply.empty()) SendOrCall("Runtime.evaluate", {{"expression", "if (document.body) {" + apply + "}"}});
    SetViewport(target.width(), target.height());
    std::string png;
    if (host_->Serving(session_)) {
      // The page may be blocked in this very request and cannot draw, so it
      // looks as it did when its last frame was shown. Another page (the
      // print page while the main page asks) draws as it is now.
      if (last_frame_.empty()) return E_FAIL;
      png = Base64Decode(last_frame_);
    } else {
      png = Base64Decode(host_->Call(session_, "Page.captureScreenshot", {{"format", "png"}, {"fromSurface", true}})
                             .value("data", ""));
    }
    Bitmap image = DecodePng(png);
    for (int y = 0; y < std::min(image.height(), target.height()); ++y)
      for (int x = 0; x < std::min(image.width(), target.width()); ++x) target.SetPixel(x, y, image.Pixel(x, y));
    return S_OK;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

// ---- Input -------------------------------------------------------------------------

void ChromiumBrowser::OnReport(const std::string& payload) {
  Json report = Json::parse(payload, nullptr, false);
  if (report.is_discarded() || !report.is_object()) return;
  // Keys meant for the client's forms drawn over the page.
  if (overlay_ && overlay_->TakeKey(report)) return;
  if (report.value("type", "") == "keydown")
    key_names_[report.value("keyCode", 0)] = KeyNames{report.value("key", ""), report.value("code", "")};
  Hwnd page = ServerWindow();
  Desktop& desk = desktop() ? *desktop() : host_->machine().desktop();
  std::vector<Message> messages;
  for (const Json& release : ReleasedModifiers(report, desk)) {
    auto up = MessagesForReport(release, page, desk);
    messages.insert(messages.end(), up.begin(), up.end());
  }
  auto own = MessagesForReport(report, page, desk);
  messages.insert(messages.end(), own.begin(), own.end());
  if (page) {
    for (const Message& m : messages) host_->machine().loop().PostMessage(m);
    return;
  }
  // Not on the desktop: no filter sees the input; it goes straight back,
  // with the characters the desktop's key translation would have made.
  for (const Message& m : messages) {
    OnPageInput(m);
    uint32_t ch = m.message != WM_KEYDOWN ? 0 : m.typed ? m.typed : desk.CharForKey(static_cast<int>(m.wparam));
    if (ch) OnPageInput(Message{0, WM_CHAR, ch, m.lparam, false});
  }
}

void ChromiumBrowser::OnPageInput(const Message& msg) {
  Browser::OnPageInput(msg);
  if (!Live()) return;
  auto it = key_names_.find(static_cast<int>(msg.wparam));
  KeyNames names = it != key_names_.end() && msg.message != WM_CHAR ? it->second : KeyNames{};
  // The browser would act on a shortcut the page leaves unhandled.
  if (!host_->options().debug && IsBrowserShortcut(msg, desktop())) return;
  auto replay = ReplayFor(msg, desktop(), names);
  if (held_key_ && msg.message == WM_CHAR && replay) {
    Replay both = KeyDownWithCharacter(std::move(*held_key_), *replay);
    held_key_.reset();
    Dispatch(both);
    return;
  }
  DispatchHeldKey();
  if (!replay) return;
  // A key-down whose character comes next (the desktop queues it first) is
  // held until that character has passed the input filter, and then goes
  // with it; any other input, or the end of the work queued now, sends it
  // alone.
  bool character_follows = msg.message == WM_KEYDOWN && desktop() &&
                           (msg.typed || desktop()->CharForKey(static_cast<int>(msg.wparam)));
  if (character_follows) {
    held_key_ = std::move(*replay);
    host_->machine().loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
      if (!alive.expired()) DispatchHeldKey();
    });
    return;
  }
  Dispatch(*replay);
}

void ChromiumBrowser::DispatchHeldKey() {
  if (!held_key_) return;
  Replay key = std::move(*held_key_);
  held_key_.reset();
  Dispatch(key);
}

void ChromiumBrowser::Dispatch(const Replay& replay) {
  if (!Live()) return;
  try {
    SendOrCall("Runtime.evaluate", {{"expression", AnnounceScript(replay)}});
    SendOrCall(replay.method, replay.params);
  } catch (const ChromiumError&) {
    // The page went away: there is nothing to give the input to.
  }
}

}  // namespace platform
