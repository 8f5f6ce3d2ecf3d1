/*
 * Wraps one desktop window per form and routes its messages to the form's own handling. The
 * constructor creates the window with a procedure that calls HandleMessage, and the destructor
 * detaches that procedure before destroying the window. Border style and icon fields are turned
 * into style bits by StyleBits and ExStyleBits, and ApplyStyle keeps the client size when they
 * change. Show, Hide and Close drive visibility, while ShowModal runs the loop until modal_result_
 * is set. Clicks go to windowless controls, Tab moves the active control, and timers are matched
 * by id.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Machine.h"
#include "platform/Text.h"

namespace platform {

// ---- Form ------------------------------------------------------------------------

// A form is a window of the one desktop of the run, made and used on the
// user-interface thread while the run's machine is installed; it takes the
// desktop and the loop from there rather than through the constructor of
// every form and control of the system.
Form::Form(std::string class_name, Hwnd owner)
    : desktop_(Machine::Current().desktop()), loop_(Machine::Current().loop()), class_name_(std::move(class_name)) {
  WindowSpec spec;
  spec.class_name = class_name_;
  spec.owner = owner;
  spec.style = StyleBits();
  spec.ex_style = ExStyleBits();
  // The window starts at 320 by 240 at the origin, with style bits from the border fields as they
  // stand before any setter runs.
  spec.rect = Rect{0, 0, 320, 240};
  spec.proc = [this](Hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    return HandleMessage(msg, wparam, lparam);
  };
  spec.object = this;
  hwnd_ = desktop_.CreateWindow(spec);
}

// The window is hidden while its procedure still reaches this form, then its object and procedure
// are cleared so that FromHandle gives null and nothing sent while it is destroyed reaches this
// object.
Form::~Form() {
  if (visible()) desktop_.ShowWindow(hwnd_, SW_HIDE);
  desktop_.SetWindowObject(hwnd_, nullptr);
  desktop_.SetWindowProc(hwnd_, nullptr);
  desktop_.DestroyWindow(hwnd_);
}

// A handle names a window of the installed machine's desktop (see above).
Form* Form::FromHandle(Hwnd hwnd) {
  // dynamic_cast gives null for a window whose object is absent or not a Form.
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
  // The frame insets of the current styles are added to the wanted client size: insets of 4 on
  // each side and 27 on top turn a 300 by 200 client into 308 by 231.
  SetBounds(left(), top(), width + f.left + f.right, height + f.top + f.bottom);
}

void Form::CenterOnScreen() {
  Rect screen = desktop_.ScreenRect();
  // Integer halves; a form larger than the screen gets a position left of or above the screen's
  // origin.
  SetBounds(screen.left + (screen.width() - width()) / 2, screen.top + (screen.height() - height()) / 2, width(),
            height());
}

// None gives WS_POPUP alone and ignores the icons; Dialog and ToolWindow can have a system menu
// but never minimize or maximize boxes.
uint32_t Form::StyleBits() const {
  uint32_t style = 0;
  switch (border_style_) {
    case BorderStyle::None:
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
  // The client size is read before the styles change and set again after, so a new frame changes
  // the outer size while the client area stays the same.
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
  // The flags keep position, size and activation, so only the topmost order changes.
  desktop_.SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool Form::visible() const { return desktop_.IsWindowVisible(hwnd_); }

void Form::Show() {
  // A form already shown is only brought to the front; DoShow, centering and focus choice run only
  // on the move from hidden to shown.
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
    // When the active control is missing or cannot take the focus, the first focusable control in
    // controls_ order is chosen, or none.
    active_ = nullptr;
    for (Control* c : controls_)
      if (c->CanFocus()) {
        active_ = c;
        break;
      }
  }
  FocusActiveControl();
  desktop_.ShowWindow(hwnd_, SW_SHOW);
  // Set again after showing so the chosen control holds the focus once the window is shown.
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
  // In a modal form Close only sets a result, which ends the ShowModal loop; a result already set
  // is kept.
  if (modal_) {
    if (modal_result_ == mrNone) modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  CloseAction action = CloseAction::Hide;
  DoClose(action);
  // DoClose may change the action; Free hides the form like Hide and frees nothing here.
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
  // A refusal by CloseQuery, or a DoClose that chooses None, resets the result so the modal loop
  // keeps running.
  if (action == CloseAction::None) modal_result_ = mrNone;
}

int Form::ShowModal() {
  // Throws for a form already shown or already modal.
  if (visible() || modal_) throw std::logic_error("Cannot make a visible window modal");
  Hwnd previous = desktop_.GetForegroundWindow();
  // The program's other windows take no input while the form is modal.
  std::vector<Hwnd> disabled;
  // Only visible, enabled top-level windows of the own process are disabled, and they are recorded
  // so that only they are enabled again.
  for (Hwnd h : desktop_.TopLevelWindows())
    if (h != hwnd_ && desktop_.GetWindowProcessId(h) == desktop_.OwnProcessId() && desktop_.IsWindowVisible(h) &&
        desktop_.IsWindowEnabled(h)) {
      desktop_.EnableWindow(h, false);
      disabled.push_back(h);
    }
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

  modal_ = true;
  modal_result_ = mrNone;
  loop_.EnterModal();
  struct Leave {
    MessageLoop& loop;
    ~Leave() { loop.LeaveModal(); }
  } leave{loop_};
  Show();
  for (;;) {
    bool live = loop_.RunUntil([this] { return modal_result_ != mrNone || loop_.QuitRequested(); });
    // Quitting, or nothing could ever end the loop: close as a close request would.
    if (modal_result_ == mrNone) modal_result_ = mrCancel;
    // The result is set before CloseModal so its refusal can be seen as mrNone and the loop runs
    // again.
    CloseModal();
    if (modal_result_ != mrNone) break;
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
  if (control && visible()) FocusActiveControl();
}

void Form::SelectNext(bool forward) {
  std::vector<Control*> focusable;
  for (Control* c : controls_)
    if (c->CanFocus()) focusable.push_back(c);
  if (focusable.empty()) return;
  auto it = std::find(focusable.begin(), focusable.end(), active_);
  size_t n = focusable.size();
  size_t index = it == focusable.end() ? (forward ? n - 1 : 0) : static_cast<size_t>(it - focusable.begin());
  // With three focusable controls and the second active, forward gives the third and backward the
  // first; with the active control not among them, forward gives the first and backward the last.
  SetActiveControl(focusable[(index + (forward ? 1 : n - 1)) % n]);
}

Control* Form::FindControl(const std::string& name) const {
  for (Control* c : controls_)
    if (c->name() == name) return c;
  return nullptr;
}

void Form::RemoveControl(Control* c) {
  std::erase(controls_, c);
  // Pointers to the removed control are cleared so that focus and click handling never use it
  // again.
  if (active_ == c) active_ = nullptr;
  if (pressed_ == c) pressed_ = nullptr;
}

uintptr_t Form::AddTimer(Timer* t) {
  timers_.push_back(t);
  // Ids only grow, so a removed timer's id is never given again.
  return next_timer_id_++;
}

void Form::RemoveTimer(Timer* t) { std::erase(timers_, t); }


void Form::HandleClick(uint32_t msg, intptr_t lparam) {
  Point p{LoWord(lparam), HiWord(lparam)};
  Control* hit = nullptr;
  // Only windowless, visible and enabled controls are hit; the last match wins because later
  // controls lie on top.
  for (Control* c : controls_)  // later controls lie on top
    if (!c->handle() && c->visible() && c->enabled() &&
        Rect{c->left(), c->top(), c->left() + c->width(), c->top() + c->height()}.Contains(p))
      hit = c;
  if (msg == WM_LBUTTONDOWN) {
    // A press on no control clears pressed_, so a release over a control clicks only if the press
    // was on that same control.
    pressed_ = hit;
  } else if (hit && hit == pressed_) {
    pressed_ = nullptr;
    hit->Click();
  }
}

intptr_t Form::HandleMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  intptr_t result = 0;
  // A WndProc that returns true takes the message and supplies the result; nothing below runs.
  if (WndProc(msg, wparam, lparam, result)) return result;
  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SYSCOMMAND:
      if (DoSysCommand(wparam)) return 0;
      break;
    case WM_TIMER:
      // A tick for an id no timer holds is swallowed and returns 0.
      for (Timer* t : timers_)
        if (t->id_ == wparam) {
          auto tick = t->on_timer;  // the handler may stop or delete its timer
          if (tick) tick();
          return 0;
        }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WindowPos*>(lparam);
      if (!(pos->flags & SWP_NOSIZE)) {
        int w = pos->cx, h = pos->cy;
        // CanResize may adjust the size; when it refuses, SWP_NOSIZE keeps the old size while a
        // move in the same call still happens.
        if (CanResize(w, h)) {
          pos->cx = w, pos->cy = h;
        } else {
          pos->flags |= SWP_NOSIZE;
        }
      }
      return 0;
    }
    case WM_SIZE:
      // Only browser controls aligned to the client area follow the form's new size.
      for (Control* c : controls_)
        if (auto* b = dynamic_cast<BrowserControl*>(c); b && b->align_client()) b->FollowForm();
      return 0;
    case WM_PAINT:
      ++paint_count_;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      HandleClick(msg, lparam);
      return 0;
    case WM_KEYDOWN:
      if (wparam == static_cast<uintptr_t>(VK_TAB)) {
        // Tab moves forward and Shift+Tab backward, by the queued key state; other keys fall
        // through to DefWindowProc.
        SelectNext(!(desktop_.GetKeyState(VK_SHIFT) & KEY_DOWN));
        return 0;
      }
      break;
  }
  return desktop_.DefWindowProc(hwnd_, msg, wparam, lparam);
}

}  // namespace platform
