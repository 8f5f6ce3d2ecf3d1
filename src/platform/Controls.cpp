// The child components of a form: labels, images, buttons, the progress
// bar, edits and browser controls.
#include "platform/Forms.h"

#include <algorithm>

#include "platform/Machine.h"
#include "platform/Text.h"

namespace platform {

// Maps each stock icon to the name written into a control's description. None, or any value not
// listed, gives an empty string; Image::Describe skips None before calling it.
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
  // With a null window class the control gets no window of its own and lives inside its form's
  // window, which is why ClickTarget falls back to the form's handle. Otherwise it gets a visible
  // child of the form whose procedure forwards every message to this control's virtual WndProc.
  if (window_class) {
    WindowSpec spec;
    spec.class_name = window_class;
    spec.parent = form.handle();
    spec.style = WS_CHILD | WS_VISIBLE;
    spec.proc = [this](Hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) { return WndProc(msg, wparam, lparam); };
    hwnd_ = desktop().CreateWindow(spec);
  }
  // Windowless controls register with the form too, so the form's list holds every control.
  form_.AddControl(this);
}

Control::~Control() {
  form_.RemoveControl(this);
  if (hwnd_) {
    // The procedure is cleared first, so the WM_DESTROY that DestroyWindow sends goes to
    // DefWindowProc and not back into this control while it is being torn down.
    desktop().SetWindowProc(hwnd_, nullptr);
    desktop().DestroyWindow(hwnd_);
  }
}

Desktop& Control::desktop() const { return form_.desktop(); }

void Control::SetBounds(int left, int top, int width, int height) {
  // Negative sizes clamp to zero, so the bounds never invert. For example, SetBounds(10, 20, -5,
  // 30) stores {10, 20, 10, 50} and moves the window with width 0.
  bounds_ = Rect{left, top, left + std::max(0, width), top + std::max(0, height)};
  if (hwnd_) desktop().MoveWindow(hwnd_, left, top, bounds_.width(), bounds_.height());
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  // SW_SHOWNA shows the window without activating it or changing its show state.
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
  // A request on a control that cannot take focus is ignored.
  if (CanFocus()) form_.SetActiveControl(this);
}

bool Control::Focused() const { return form_.active_control() == this; }

void Control::Click() {
  if (on_click) {
    auto handler = on_click;  // the handler may replace itself
    handler();
  }
}

// Gives the point at the control's centre. With a window of its own, the point is in that window's
// client coordinates. Without one, it is in the form's: a control at left 10, top 20, sized 80x30
// gives (50, 35) on the form's handle.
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
  // The modal result is set before the click handler runs, so a handler that sets a result of its
  // own overrides the button's.
  if (modal_result_ != mrNone) form().SetModalResult(modal_result_);
  Control::Click();
}

intptr_t Button::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      // A click needs both press and release on this button. A release without an earlier press
      // here does nothing, and the flag is cleared before Click runs.
      pressed_ = true;
      return 0;
    case WM_LBUTTONUP:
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
        // Tab moves forward and Shift+Tab backward, judged by the shift key's state when the
        // message is handled.
        form().SelectNext(!(desktop().GetKeyState(VK_SHIFT) & KEY_DOWN));
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Focus that arrives from the desktop (a click, or activation restoring focus) updates the
      // form's active control directly, then goes on to default handling.
      form().active_ = this;
      break;
  }
  return Control::WndProc(msg, wparam, lparam);
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum is raised to it, and the position is clamped again. SetRange(10,
  // 5) gives the range 10..10 and position 10.
  max_ = std::max(min, max);
  SetPosition(position_);
}

// SetRange keeps min_ <= max_ when it sets them, which std::clamp requires.
void ProgressBar::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

void ProgressBar::Describe(nlohmann::ordered_json& out) const {
  out["progress"] = {{"position", position_}, {"max", max_}};
}

intptr_t ProgressBar::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case PBM_SETBARCOLOR: {
      Color old = bar_color_;
      bar_color_ = static_cast<Color>(lparam);
      // Returns the previous colour, as it does for the position below.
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
      // The minimum comes in wparam and the maximum in lparam.
      SetRange(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
  }
  return Control::WndProc(msg, wparam, lparam);
}

intptr_t Edit::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // A key-down handler sees the key, but the message still goes on to default handling. The
  // character comes separately as WM_CHAR, which Desktop::Dispatch queues right after the key.
  if (msg == WM_KEYDOWN && on_key_down) {
    auto handler = on_key_down;  // the handler may replace itself
    handler(static_cast<int>(wparam));
  } else if (msg == WM_CHAR) {
    std::string t = text();
    // Backspace drops trailing continuation bytes and then the lead byte. For "é" (C3 A9), A9 is
    // popped in the loop and C3 by the line after it.
    if (wparam == static_cast<uintptr_t>(VK_BACK)) {
      // Takes off the last UTF-8 character.
      while (!t.empty() && (static_cast<uint8_t>(t.back()) & 0xC0) == 0x80) t.pop_back();
      if (!t.empty()) t.pop_back();
    } else if (wparam >= 0x20) {
      t += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(wparam)));
    }
    SetText(t);
    return 0;
  }
  return Control::WndProc(msg, wparam, lparam);
}

BrowserControl::BrowserControl(Form& form, std::string name, std::unique_ptr<Browser> browser)
    : Control(form, std::move(name), "Shell Embedding", false) {
  // Without a browser of its own, the control shows the page over the
  // namespace handlers of the machine its form lives on (see Form).
  SetBrowser(browser ? std::move(browser) : std::make_unique<HeadlessBrowser>(Machine::Current().urlmon()));
}

// Unhooks from the browser it holds, in the same order SetBrowser uses for a browser it replaces.
BrowserControl::~BrowserControl() {
  browser_->RemoveObserver(this);
  browser_->Detach();
}

// The old browser is unhooked before the new one is observed and attached to this control's
// window, so only one browser reports to the control at a time.
void BrowserControl::SetBrowser(std::unique_ptr<Browser> browser) {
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
  // Fills the form's client area inside its border. A 400x300 client area with border 2 gives
  // bounds (2, 2) sized 396x296.
  Rect c = desktop().GetClientRect(form().handle());
  int b = form().border_width();
  SetBounds(b, b, c.width() - 2 * b, c.height() - 2 * b);
}

void BrowserControl::OnDocumentComplete(const std::string& url) {
  if (on_document_complete) on_document_complete(url);
}

intptr_t BrowserControl::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // WM_SIZE arrives from Desktop::SetWindowPos only when the size changed, letting the browser lay
  // out at the new size.
  if (msg == WM_SIZE) browser_->Layout();
  return Control::WndProc(msg, wparam, lparam);
}

}  // namespace platform
