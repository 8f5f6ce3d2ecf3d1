/*
 * Implements the text measurement model, the controls, the timers and the forms declared in
 * Forms.h. A Form owns a desktop window whose procedure routes messages to HandleMessage. Windowed
 * controls get child windows that route to their own virtual WndProc, while drawn controls are
 * hit-tested by the form. Controls and timers register with the form on construction and
 * unregister on destruction, so the form's lists and its active_ and pressed_ pointers hold only
 * live objects. ShowModal nests a message loop that runs until a modal result is set, then
 * restores the windows it disabled.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Machine.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Decodes one UTF-8 sequence at `i`; a broken byte counts as one character.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  // The lead byte gives the sequence length. For example, 0xE3 has 2 extra bytes and keeps its low
  // 4 bits (0x3F >> 2), and each continuation byte then adds 6 bits.
  auto b = static_cast<uint8_t>(s[i++]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  // Stops early at the end of the string or at a non-continuation byte, so a truncated sequence
  // yields its partial value. A lone continuation byte such as 0x80 is returned as its own value.
  for (int k = 0; k < extra && i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80; ++k)
    cp = (cp << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  return cp;
}

// Signed 16-bit halves keep negative coordinates. For example, 0xFFFF0005 gives x 5 and y -1.
int16_t LoWord(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t HiWord(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

}  // namespace

int TextWidth(const Font& font, std::string_view utf8) {
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = NextCodePoint(utf8, i);
    // The index has already advanced past the skipped character, so control characters cost
    // nothing.
    if (cp < 0x20 || cp == 0x7F) continue;
    bool half = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
    // At height 11 a half-width character is (11+1)/2 = 6 wide, so "Ab" measures 12. A bold font
    // makes it 14.
    width += half ? (font.height + 1) / 2 : font.height;
    if (font.bold) width += 1;
  }
  return width;
}

int TextHeight(const Font& font, std::string_view) { return font.height; }

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // CR LF counts as one break. "a\r\nb" gives "a" and "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += text[i];
    }
  }
  // A trailing break adds no empty last line, so "a\n" gives one line. Empty input still gives one
  // empty line.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

const char* StockIconName(StockIcon icon) {
  switch (icon) {
    case StockIcon::Application: return "application";
    case StockIcon::Error: return "error";
    case StockIcon::Question: return "question";
    case StockIcon::Warning: return "warning";
    case StockIcon::Information: return "information";
    case StockIcon::None: break;
  }
  return "";
}

// ---- Control -----------------------------------------------------------------

Control::Control(Form& form, std::string name, const char* window_class, bool focusable)
    : form_(form), name_(std::move(name)), focusable_(focusable), font_(form.font()) {
  // With a null class the control has no window, and the form draws it and hit-tests it in
  // HandleClick.
  if (window_class) {
    WindowSpec spec;
    spec.class_name = window_class;
    spec.parent = form.handle();
    spec.style = WS_CHILD | WS_VISIBLE;
    // Dispatches to the virtual WndProc, so each subclass's override sees the child window's
    // messages.
    spec.proc = [this](Hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) { return WndProc(msg, wparam, lparam); };
    hwnd_ = desktop().CreateWindow(spec);
  }
  // Registration comes last, so the form only lists a control once its window exists.
  form_.AddControl(this);
}

Control::~Control() {
  form_.RemoveControl(this);
  if (hwnd_) {
    // The procedure is detached before the window is destroyed, because by this point the derived
    // part is gone and messages must not reach its WndProc.
    desktop().SetWindowProc(hwnd_, nullptr);
    desktop().DestroyWindow(hwnd_);
  }
}

Desktop& Control::desktop() const { return form_.desktop(); }

void Control::SetBounds(int left, int top, int width, int height) {
  // Negative sizes become zero. SetBounds(10, 10, -5, 20) gives a width of 0.
  bounds_ = Rect{left, top, left + std::max(0, width), top + std::max(0, height)};
  if (hwnd_) desktop().MoveWindow(hwnd_, left, top, bounds_.width(), bounds_.height());
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  if (hwnd_) desktop().ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (hwnd_) desktop().EnableWindow(hwnd_, enabled);
}

void Control::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (hwnd_) desktop().SetWindowText(hwnd_, caption);
}

void Control::SetFocus() {
  // A hidden, disabled or non-focusable control leaves the active control as it is.
  if (CanFocus()) form_.SetActiveControl(this);
}

bool Control::Focused() const { return form_.active_control() == this; }

void Control::Click() {
  if (on_click) {
    // The copy keeps the callable alive even if it reassigns on_click while running.
    auto handler = on_click;  // the handler may replace itself
    handler();
  }
}

Hwnd Control::ClickTarget(Point* client) const {
  if (hwnd_) {
    *client = Point{width() / 2, height() / 2};
    return hwnd_;
  }
  *client = Point{left() + width() / 2, top() + height() / 2};
  return form_.handle();
}

void Control::Describe(nlohmann::ordered_json&) const {}

intptr_t Control::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return desktop().DefWindowProc(hwnd_, msg, wparam, lparam);
}

void Image::Describe(nlohmann::ordered_json& out) const {
  if (icon_ != StockIcon::None) out["icon"] = StockIconName(icon_);
}

void Button::Click() {
  // The result is set before on_click runs, so the handler can see it or override it.
  if (modal_result_ != mrNone) form().SetModalResult(modal_result_);
  Control::Click();
}

intptr_t Button::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      pressed_ = true;
      return 0;
    case WM_LBUTTONUP:
      // A click needs a press and a release on this same button. A release alone does nothing.
      if (pressed_) {
        pressed_ = false;
        Click();
      }
      return 0;
    case WM_KEYDOWN:
      if (wparam == static_cast<uintptr_t>(VK_RETURN) || wparam == static_cast<uintptr_t>(VK_SPACE)) {
        Click();
        return 0;
      }
      if (wparam == static_cast<uintptr_t>(VK_TAB)) {
        // Shift held moves the focus backwards.
        form().SelectNext(!(desktop().GetKeyState(VK_SHIFT) & KEY_DOWN));
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Sets the field directly, not through SetActiveControl, so the focus change is not sent
      // back to the desktop.
      form().active_ = this;
      break;
  }
  return Control::WndProc(msg, wparam, lparam);
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  // The maximum is never below the minimum: SetRange(10, 5) gives the range [10, 10]. The position
  // is then clamped again into the new range.
  max_ = std::max(min, max);
  SetPosition(position_);
}

void ProgressBar::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

void ProgressBar::Describe(nlohmann::ordered_json& out) const {
  out["progress"] = {{"position", position_}, {"max", max_}};
}

intptr_t ProgressBar::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case PBM_SETBARCOLOR: {
      Color old = bar_color_;
      bar_color_ = static_cast<Color>(lparam);
      // Like the other setters here, it returns the previous value.
      return old;
    }
    case PBM_SETPOS: {
      int old = position_;
      SetPosition(static_cast<int>(wparam));
      return old;
    }
    case PBM_GETPOS:
      return position_;
    case PBM_SETRANGE32:
      SetRange(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
  }
  return Control::WndProc(msg, wparam, lparam);
}

intptr_t Edit::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // The key handler runs and the message still goes on to the default procedure.
  if (msg == WM_KEYDOWN && on_key_down) {
    auto handler = on_key_down;  // the handler may replace itself
    handler(static_cast<int>(wparam));
  } else if (msg == WM_CHAR) {
    std::string t = text();
    if (wparam == static_cast<uintptr_t>(VK_BACK)) {
      // Takes off the last UTF-8 character.
      while (!t.empty() && (static_cast<uint8_t>(t.back()) & 0xC0) == 0x80) t.pop_back();
      if (!t.empty()) t.pop_back();
    } else if (wparam >= 0x20) {
      t += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(wparam)));
    }
    // Runs even for ignored control characters, rewriting the text unchanged.
    SetText(t);
    return 0;
  }
  return Control::WndProc(msg, wparam, lparam);
}

BrowserControl::BrowserControl(Form& form, std::string name, std::unique_ptr<Browser> browser)
    : Control(form, std::move(name), "Shell Embedding", false) {
  // A null browser is replaced by a headless one, so browser_ is never null after construction.
  SetBrowser(browser ? std::move(browser) : std::make_unique<HeadlessBrowser>(Machine::Current().urlmon()));
}

BrowserControl::~BrowserControl() {
  // Unhooks before the unique_ptr member destroys the browser, so it can no longer call back into
  // this object.
  browser_->RemoveObserver(this);
  browser_->Detach();
}

void BrowserControl::SetBrowser(std::unique_ptr<Browser> browser) {
  // The old browser is detached before the new one is attached to the same window.
  if (browser_) {
    browser_->RemoveObserver(this);
    browser_->Detach();
  }
  browser_ = std::move(browser);
  browser_->AddObserver(this);
  browser_->Attach(desktop(), handle());
}

void BrowserControl::SetAlignClient(bool on) {
  align_client_ = on;
  if (on) FollowForm();
}

void BrowserControl::FollowForm() {
  Rect c = desktop().GetClientRect(form().handle());
  int b = form().border_width();
  // The client area minus the border margin on every side. For a 300x200 client and b = 4 the
  // bounds are (4, 4, 292, 192).
  SetBounds(b, b, c.width() - 2 * b, c.height() - 2 * b);
}

void BrowserControl::OnDocumentComplete(const std::string& url) {
  if (on_document_complete) on_document_complete(url);
}

intptr_t BrowserControl::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == WM_SIZE) browser_->Layout();
  return Control::WndProc(msg, wparam, lparam);
}

// ---- Timer ---------------------------------------------------------------------

Timer::Timer(Form& form, std::string name, uint32_t interval_ms, bool enabled)
    : form_(form), name_(std::move(name)), id_(form.AddTimer(this)), interval_(interval_ms), enabled_(enabled) {
  Update();
}

Timer::~Timer() {
  // The desktop timer is killed before unregistering, so no further tick finds this timer.
  form_.desktop().KillTimer(form_.handle(), id_);
  form_.RemoveTimer(this);
}

void Timer::SetInterval(uint32_t ms) {
  interval_ = ms;
  // Always calls Update, even for an unchanged interval, which restarts a running timer.
  Update();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

bool Timer::Running() const { return form_.loop().WindowTimerActive(form_.handle(), id_); }

void Timer::Update() {
  // An interval of 0 stops the timer just as disabling does.
  if (enabled_ && interval_ > 0)
    form_.desktop().SetTimer(form_.handle(), id_, interval_);
  else
    form_.desktop().KillTimer(form_.handle(), id_);
}

// ---- Form ------------------------------------------------------------------------

Form::Form(std::string class_name, Hwnd owner)
    : desktop_(Machine::Current().desktop()), loop_(Machine::Current().loop()), class_name_(std::move(class_name)) {
  WindowSpec spec;
  spec.class_name = class_name_;
  spec.owner = owner;
  // The style bits come from the default border settings. WS_VISIBLE is not among them, so the
  // window starts hidden.
  spec.style = StyleBits();
  spec.ex_style = ExStyleBits();
  spec.rect = Rect{0, 0, 320, 240};
  spec.proc = [this](Hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    return HandleMessage(msg, wparam, lparam);
  };
  // Lets FromHandle find this form from the window.
  spec.object = this;
  hwnd_ = desktop_.CreateWindow(spec);
}

Form::~Form() {
  // Hides first, then clears the object and the procedure, so lookups and messages no longer reach
  // the dying form.
  if (visible()) desktop_.ShowWindow(hwnd_, SW_HIDE);
  desktop_.SetWindowObject(hwnd_, nullptr);
  desktop_.SetWindowProc(hwnd_, nullptr);
  desktop_.DestroyWindow(hwnd_);
}

Form* Form::FromHandle(Hwnd hwnd) {
  // Gives null for a window whose object is not a Form.
  return dynamic_cast<Form*>(Machine::Current().desktop().GetWindowObject(hwnd));
}

Hwnd Form::owner() const { return desktop_.GetOwner(hwnd_); }

std::string Form::caption() const { return desktop_.GetWindowText(hwnd_); }

void Form::SetCaption(const std::string& caption) { desktop_.SetWindowText(hwnd_, caption); }

Rect Form::Outer() const { return desktop_.GetWindowRect(hwnd_); }

void Form::SetBounds(int left, int top, int width, int height) {
  desktop_.SetWindowPos(hwnd_, 0, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int Form::client_width() const { return desktop_.GetClientRect(hwnd_).width(); }

int Form::client_height() const { return desktop_.GetClientRect(hwnd_).height(); }

void Form::SetClientSize(int width, int height) {
  Rect f = desktop_.FrameInsets(desktop_.GetStyle(hwnd_), desktop_.GetExStyle(hwnd_));
  // Adds the frame insets to the client size. With insets of 4, 23, 4 and 4 (left, top, right,
  // bottom), a 200x100 client makes a 208x127 window.
  SetBounds(left(), top(), width + f.left + f.right, height + f.top + f.bottom);
}

void Form::CenterOnScreen() {
  Rect screen = desktop_.ScreenRect();
  // For example, a 320-wide form on a 1024-wide screen gets a left of 352.
  SetBounds(screen.left + (screen.width() - width()) / 2, screen.top + (screen.height() - height()) / 2, width(),
            height());
}

uint32_t Form::StyleBits() const {
  uint32_t style = 0;
  switch (border_style_) {
    case BorderStyle::None:
      // A borderless form gets no system menu or boxes, whatever its border icons say.
      return WS_POPUP;
    case BorderStyle::Single:
      style = WS_CAPTION;
      break;
    case BorderStyle::Sizeable:
      style = WS_CAPTION | WS_THICKFRAME;
      break;
    case BorderStyle::Dialog:
      style = WS_POPUP | WS_CAPTION;
      break;
    case BorderStyle::ToolWindow:
      style = WS_CAPTION;
      break;
  }
  if (border_icons_ & kSystemMenu) {
    style |= WS_SYSMENU;
    // The minimize and maximize boxes need the system menu and a Single or Sizeable border.
    bool boxes = border_style_ == BorderStyle::Single || border_style_ == BorderStyle::Sizeable;
    if (boxes && (border_icons_ & kMinimizeBox)) style |= WS_MINIMIZEBOX;
    if (boxes && (border_icons_ & kMaximizeBox)) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

uint32_t Form::ExStyleBits() const {
  if (border_style_ == BorderStyle::Dialog) return WS_EX_DLGMODALFRAME;
  if (border_style_ == BorderStyle::ToolWindow) return WS_EX_TOOLWINDOW;
  return 0;
}

void Form::ApplyStyle() {
  // The client size is read before the style changes and restored after, so the frame grows or
  // shrinks around an unchanged client area.
  int cw = client_width(), ch = client_height();
  desktop_.SetStyle(hwnd_, StyleBits());
  desktop_.SetExStyle(hwnd_, ExStyleBits());
  SetClientSize(cw, ch);
}

void Form::SetBorderStyle(BorderStyle style) {
  border_style_ = style;
  ApplyStyle();
}

void Form::SetBorderIcons(unsigned icons) {
  border_icons_ = icons;
  ApplyStyle();
}

void Form::SetStayOnTop(bool on) {
  stay_on_top_ = on;
  desktop_.SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool Form::visible() const { return desktop_.IsWindowVisible(hwnd_); }

void Form::Show() {
  // Showing a visible form only brings it to the foreground, without running DoShow again.
  if (visible()) {
    desktop_.SetForegroundWindow(hwnd_);
    return;
  }
  DoShow();
  if (position_ == FormPosition::ScreenCenter) CenterOnScreen();
  if (stay_on_top_) SetStayOnTop(true);
  // The focus is chosen before the window appears, so that whoever watches
  // the desktop sees the form as the user will.
  if (!active_ || !active_->CanFocus()) {
    active_ = nullptr;
    for (Control* c : controls_)
      if (c->CanFocus()) {
        active_ = c;
        break;
      }
  }
  FocusActiveControl();
  desktop_.ShowWindow(hwnd_, SW_SHOW);
  FocusActiveControl();
}

void Form::FocusActiveControl() {
  if (active_ && active_->handle() && active_->CanFocus()) desktop_.SetFocus(active_->handle());
}

void Form::Hide() {
  if (!visible()) return;
  DoHide();
  desktop_.ShowWindow(hwnd_, SW_HIDE);
}

void Form::Close() {
  // In a modal form Close only sets a result, mrCancel unless one is set. ShowModal's loop then
  // ends and runs CloseModal.
  if (modal_) {
    if (modal_result_ == mrNone) modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // Hide is the default, and Free also only hides the window.
  CloseAction action = CloseAction::Hide;
  DoClose(action);
  switch (action) {
    case CloseAction::None:
      return;
    case CloseAction::Minimize:
      desktop_.ShowWindow(hwnd_, SW_MINIMIZE);
      return;
    case CloseAction::Hide:
    case CloseAction::Free:
      Hide();
      return;
  }
}

void Form::CloseModal() {
  CloseAction action = CloseAction::None;
  if (CloseQuery()) {
    action = CloseAction::Hide;
    DoClose(action);
  }
  // A refused close (CloseQuery false, or DoClose choosing None) clears the result, so ShowModal
  // keeps looping.
  if (action == CloseAction::None) modal_result_ = mrNone;
}

int Form::ShowModal() {
  if (visible() || modal_) throw std::logic_error("Cannot make a visible window modal");
  Hwnd previous = desktop_.GetForegroundWindow();
  // The program's other windows take no input while the form is modal.
  std::vector<Hwnd> disabled;
  // Only visible, enabled top-level windows of this process are disabled, and only those are
  // re-enabled afterwards.
  for (Hwnd h : desktop_.TopLevelWindows())
    if (h != hwnd_ && desktop_.GetWindowProcessId(h) == desktop_.OwnProcessId() && desktop_.IsWindowVisible(h) &&
        desktop_.IsWindowEnabled(h)) {
      desktop_.EnableWindow(h, false);
      disabled.push_back(h);
    }
  // Runs on every exit, exceptions included. It is declared before Leave, so the modal loop is
  // left first and the windows are restored second.
  struct Restore {
    Form& form;
    std::vector<Hwnd>& disabled;
    Hwnd previous;
    ~Restore() {
      for (Hwnd h : disabled) form.desktop_.EnableWindow(h, true);
      form.modal_ = false;
      form.Hide();
      if (previous && form.desktop_.IsWindowVisible(previous)) form.desktop_.SetForegroundWindow(previous);
    }
  } restore{*this, disabled, previous};

  // Set before Show, so a Close during the modal form's DoShow already counts as a modal close.
  modal_ = true;
  modal_result_ = mrNone;
  loop_.EnterModal();
  struct Leave {
    MessageLoop& loop;
    ~Leave() { loop.LeaveModal(); }
  } leave{loop_};
  Show();
  for (;;) {
    // The result is false when nothing could ever end the loop.
    bool live = loop_.RunUntil([this] { return modal_result_ != mrNone || loop_.QuitRequested(); });
    // Quitting, or nothing could ever end the loop: close as a close request would.
    if (modal_result_ == mrNone) modal_result_ = mrCancel;
    CloseModal();
    if (modal_result_ != mrNone) break;
    // After a refusal the loop runs again while it is live. Otherwise the result is forced to
    // mrCancel, because no event could come to change it.
    if (!live || loop_.QuitRequested()) {
      modal_result_ = mrCancel;  // the form refused, but nothing can change its mind
      break;
    }
  }
  return modal_result_;
}

void Form::Repaint() { desktop_.UpdateWindow(hwnd_); }

void Form::SetActiveControl(Control* control) {
  active_ = control;
  // The focus is only given to the window while the form is visible. Show applies it otherwise.
  if (control && visible()) FocusActiveControl();
}

void Form::SelectNext(bool forward) {
  std::vector<Control*> focusable;
  for (Control* c : controls_)
    if (c->CanFocus()) focusable.push_back(c);
  if (focusable.empty()) return;
  auto it = std::find(focusable.begin(), focusable.end(), active_);
  size_t n = focusable.size();
  // With no focusable active control, forward starts from the last index (so it lands on the first
  // control) and backward from index 0 (so it lands on the last). With three controls and the
  // third active, forward wraps to the first.
  size_t index = it == focusable.end() ? (forward ? n - 1 : 0) : static_cast<size_t>(it - focusable.begin());
  SetActiveControl(focusable[(index + (forward ? 1 : n - 1)) % n]);
}

Control* Form::FindControl(const std::string& name) const {
  for (Control* c : controls_)
    if (c->name() == name) return c;
  return nullptr;
}

void Form::RemoveControl(Control* c) {
  std::erase(controls_, c);
  // Clearing these keeps the form from pointing at a destroyed control.
  if (active_ == c) active_ = nullptr;
  if (pressed_ == c) pressed_ = nullptr;
}

uintptr_t Form::AddTimer(Timer* t) {
  timers_.push_back(t);
  return next_timer_id_++;
}

void Form::RemoveTimer(Timer* t) { std::erase(timers_, t); }

nlohmann::ordered_json Form::Describe() const {
  nlohmann::ordered_json j;
  j["class"] = class_name_;
  j["caption"] = caption();
  j["modal"] = modal_;
  j["texts"] = nlohmann::ordered_json::array();
  j["buttons"] = nlohmann::ordered_json::array();
  for (Control* c : controls_) {
    if (!c->visible()) continue;
    std::string kind = c->kind();
    if (kind == "label" && !c->caption().empty()) j["texts"].push_back(c->caption());
    if (kind == "button") {
      nlohmann::ordered_json b{{"name", c->name()}, {"caption", c->caption()}, {"focused", c == active_}};
      if (!c->enabled()) b["enabled"] = false;
      j["buttons"].push_back(b);
    }
    c->Describe(j);
  }
  return j;
}

void Form::HandleClick(uint32_t msg, intptr_t lparam) {
  Point p{LoWord(lparam), HiWord(lparam)};
  Control* hit = nullptr;
  for (Control* c : controls_)  // later controls lie on top
    if (!c->handle() && c->visible() && c->enabled() &&
        Rect{c->left(), c->top(), c->left() + c->width(), c->top() + c->height()}.Contains(p))
      hit = c;
  if (msg == WM_LBUTTONDOWN) {
    pressed_ = hit;
  } else if (hit && hit == pressed_) {
    pressed_ = nullptr;
    hit->Click();
  }
}

intptr_t Form::HandleMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  intptr_t result = 0;
  // A subclass's WndProc sees every message first and can take it over completely.
  if (WndProc(msg, wparam, lparam, result)) return result;
  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SYSCOMMAND:
      if (DoSysCommand(wparam)) return 0;
      break;
    case WM_TIMER:
      for (Timer* t : timers_)
        if (t->id_ == wparam) {
          // Returns right after the handler, so the timer list is not walked again after the
          // handler has changed it.
          auto tick = t->on_timer;  // the handler may stop or delete its timer
          if (tick) tick();
          return 0;
        }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WindowPos*>(lparam);
      if (!(pos->flags & SWP_NOSIZE)) {
        int w = pos->cx, h = pos->cy;
        // CanResize may change the proposed size. A refusal keeps the old size by setting
        // SWP_NOSIZE.
        if (CanResize(w, h)) {
          pos->cx = w, pos->cy = h;
        } else {
          pos->flags |= SWP_NOSIZE;
        }
      }
      return 0;
    }
    case WM_SIZE:
      for (Control* c : controls_)
        if (auto* b = dynamic_cast<BrowserControl*>(c); b && b->align_client()) b->FollowForm();
      return 0;
    case WM_PAINT:
      // Painting is only counted, because drawn controls have no rasteriser here.
      ++paint_count_;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      HandleClick(msg, lparam);
      return 0;
    case WM_KEYDOWN:
      if (wparam == static_cast<uintptr_t>(VK_TAB)) {
        SelectNext(!(desktop_.GetKeyState(VK_SHIFT) & KEY_DOWN));
        return 0;
      }
      break;
  }
  return desktop_.DefWindowProc(hwnd_, msg, wparam, lparam);
}

}  // namespace platform
