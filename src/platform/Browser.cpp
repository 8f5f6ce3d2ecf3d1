/*
 * Browser hosts a page inside a control window. Attach builds a view window and a server window
 * inside it, and the server's window procedure passes key and mouse-button messages through
 * OnPageInput to the observers. HeadlessBrowser supplies the document side without rendering.
 * Navigate fetches the URL through UrlMon, or makes an empty page for "about:" URLs. Script runs
 * are recorded and announced, and Draw paints the page colour with grey scroll-bar strips.
 * Observers hear OnNavigate before each load and OnDocumentComplete after it, even when the load
 * fails and Document() stays null.
 */
#include "platform/Browser.h"

namespace platform {

// ---- Browser -----------------------------------------------------------------

Browser::~Browser() {
  Detach();
  // The observer list is copied first, so an observer that unregisters while being told does not
  // disturb the loop.
  for (auto* o : std::vector<BrowserObserver*>(observers_)) o->OnBrowserGone();
}

void Browser::ExecScript(const std::string& text, const std::string& language) {
  HtmlDocument* doc = Document();
  // There is no document after a failed load, for instance.
  if (!doc) throw ScriptError("no document");
  doc->ParentWindow().ExecScript(text, language);
}

void Browser::Attach(Desktop& desktop, Hwnd control) {
  // Detaching first means a second Attach destroys the windows of the first before it builds new
  // ones.
  Detach();
  desktop_ = &desktop;
  control_ = control;
  WindowSpec view;
  view.class_name = "Shell DocObject View";
  view.parent = control;
  view.style = WS_CHILD | WS_VISIBLE;
  view_ = desktop.CreateWindow(view);
  WindowSpec server;
  server.class_name = "Internet Explorer_Server";
  server.parent = view_;
  server.style = WS_CHILD | WS_VISIBLE;
  server.proc = [this](Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) -> intptr_t {
    // Keyboard messages WM_KEYDOWN through WM_SYSCHAR and mouse-button messages WM_LBUTTONDOWN
    // through WM_RBUTTONDBLCLK are reported as page input.
    if ((msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_LBUTTONDOWN && msg <= WM_RBUTTONDBLCLK))
      OnPageInput(Message{hwnd, msg, wparam, lparam});
    // A click into the page gives it the keyboard focus, however it came.
    if (msg == WM_LBUTTONDOWN) desktop_->SetFocus(hwnd);
    // Clearing server_ when its window is destroyed stops Layout from moving a window that is
    // gone.
    if (msg == WM_DESTROY && hwnd == server_) server_ = 0;
    return desktop_->DefWindowProc(hwnd, msg, wparam, lparam);
  };
  server_ = desktop.CreateWindow(server);
  Layout();
}

void Browser::Detach() {
  // Only the view window is destroyed here. All three handles are cleared even when no desktop was
  // set.
  if (desktop_ && view_) desktop_->DestroyWindow(view_);
  view_ = server_ = control_ = 0;
}

void Browser::Layout() {
  // Does nothing before Attach or once the view window is gone. Otherwise both windows are sized
  // to fill the control's client area.
  if (!desktop_ || !desktop_->IsWindow(view_)) return;
  Rect c = desktop_->GetClientRect(control_);
  desktop_->MoveWindow(view_, 0, 0, c.width(), c.height());
  if (server_) desktop_->MoveWindow(server_, 0, 0, c.width(), c.height());
}

void Browser::OnPageInput(const Message& msg) {
  for (auto* o : observers_) o->OnPageInput(msg);
}

// ---- HeadlessBrowser -------------------------------------------------------------

// The document of the headless host: its own window (script recording) and
// view object (a plain page).
class HeadlessBrowser::Page : public HtmlDocument, public HtmlWindow, public ViewObject {
 public:
  Page(HeadlessBrowser& owner, std::string url, std::string body)
      : owner_(owner), url_(std::move(url)), body_(std::move(body)) {}

  std::string Url() const override { return url_; }
  HtmlWindow& ParentWindow() override { return *this; }
  BodyStyle& BodyStyleRef() override { return style_; }
  // The view object is offered only while the owner says so; otherwise callers get null.
  ViewObject* QueryViewObject() override { return owner_.OffersViewObject() ? this : nullptr; }

  void ExecScript(const std::string& text, const std::string& language) override {
    owner_.RunScript(text, language);
  }

  HRESULT Draw(Bitmap& target, const Rect& bounds) override {
    target.FillRect(bounds.left, bounds.top, bounds.right, bounds.bottom, owner_.PageColor());
    // Scroll bars stay unless the body's overflow is hidden.
    const int bar = 17;
    // Strips 17 pixels wide are painted along the right and bottom edges, inside the bounds.
    const Color grey = Rgb(240, 240, 240);
    if (style_.overflow_y != "hidden")
      target.FillRect(bounds.right - bar, bounds.top, bounds.right, bounds.bottom, grey);
    if (style_.overflow_x != "hidden")
      target.FillRect(bounds.left, bounds.bottom - bar, bounds.right, bounds.bottom, grey);
    return S_OK;
  }

  const std::string& body() const { return body_; }

 private:
  HeadlessBrowser& owner_;
  std::string url_;
  std::string body_;
  BodyStyle style_;
};

HeadlessBrowser::HeadlessBrowser(UrlMon& urlmon) : urlmon_(urlmon) {}

HeadlessBrowser::~HeadlessBrowser() = default;

HtmlDocument* HeadlessBrowser::Document() { return document_.get(); }

const std::string& HeadlessBrowser::DocumentBody() const {
  // An empty text serves as the body when there is no document.
  static const std::string kNone;
  return document_ ? document_->body() : kNone;
}

void HeadlessBrowser::Navigate(const std::string& url) {
  location_ = url;
  for (auto* o : observers_) o->OnNavigate(url);
  // The old document is dropped before the fetch, so Document() is null during the load and stays
  // null if it fails.
  document_.reset();
  if (url.rfind("about:", 0) == 0) {
    document_ = std::make_unique<Page>(*this, url, "");
  } else {
    FetchResult r = Request(url, BindInfo{});
    if (r.ok) document_ = std::make_unique<Page>(*this, url, r.body.str());
  }
  // Counts every call, whether the page loaded or not.
  ++loads_;
  for (auto* o : observers_) o->OnDocumentComplete(url);
}

void HeadlessBrowser::RunScript(const std::string& text, const std::string& language) {
  // Only the exact name "JavaScript" is accepted. Anything else raises before the script is
  // recorded or announced.
  if (language != "JavaScript") throw ScriptError("unknown script language " + language);
  BeforeScript(text);
  scripts_.push_back(text);
  for (auto* o : observers_) o->OnScript(text);
}

FetchResult HeadlessBrowser::Request(const std::string& url, const BindInfo& bind_info) {
  return urlmon_.Fetch(url, bind_info);
}

HRESULT HeadlessBrowser::TranslateAccelerator(const Message& msg) {
  if (!document_ || msg.message != WM_KEYDOWN) return S_FALSE;
  int vk = static_cast<int>(msg.wparam);
  // Without a desktop, Ctrl always counts as released.
  bool ctrl = desktop() && (desktop()->GetKeyState(VK_CONTROL) & KEY_DOWN);
  // F5 reloads the current location_ and is recorded as an accelerator.
  if (vk == VK_F5) {
    accelerators_.push_back(msg);
    Navigate(location_);
    return S_OK;
  }
  // Tab, Delete and any key pressed with Ctrl held (except Ctrl itself) are taken and recorded.
  // Other keys get S_FALSE and go on to the page.
  if (vk == VK_TAB || vk == VK_DELETE || (ctrl && vk != VK_CONTROL)) {
    accelerators_.push_back(msg);
    return S_OK;
  }
  return S_FALSE;
}

void HeadlessBrowser::OnPageInput(const Message& msg) {
  // Recorded here before the base class tells the observers.
  page_input_.push_back(msg);
  Browser::OnPageInput(msg);
}

}  // namespace platform
