/*
 * Keeps an in-memory desktop of windows: each window's class, title, styles, rectangle, parent,
 * owner, process and procedure, plus one front-to-back z-order list of top-level windows and a
 * front-to-back child list per parent. Its methods create, show, move, activate, focus and destroy
 * windows, calling window procedures synchronously through CallProc. After each such call they
 * look the window up again, because a procedure may destroy it. The desktop installs itself as the
 * message loop's dispatcher and input tracker, so posted messages come back through Dispatch.
 * Observers hear about windows that belong to this process and are top-level from its side, as
 * they are shown, hidden, painted, moved or destroyed.
 */
#include "platform/Desktop.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/Text.h"

namespace platform {

namespace {

// Key, mouse and non-client mouse messages are input: Dispatch blocks them for disabled windows.
bool IsInputMessage(uint32_t msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEFIRST && msg <= WM_NCMOUSELAST);
}

bool IsButtonDown(uint32_t msg) {
  // The button-down messages, double-click included, that make Dispatch activate and focus the
  // target window.
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
}

// Where minimised windows are parked, as the desktop does.
constexpr Rect kMinimizedRect{-32000, -32000, -32000 + 160, -32000 + 28};

}  // namespace

Desktop::Desktop(MessageLoop& loop, const MachineProfile& profile, ProcessResolver resolver)
    : loop_(loop), resolver_(std::move(resolver)), own_pid_(static_cast<uint32_t>(getpid())) {
  // The process id from getpid becomes the default process of every created window, and it decides
  // which windows count as this process's own.
  LoadProfile(profile);
  loop_.SetDispatcher([this](const Message& msg) { Dispatch(msg); });
  loop_.SetInputTracker([this](const Message& msg) { TrackInput(msg); });
}

Desktop::~Desktop() {
  // The loop's callbacks are removed so it no longer calls into this desktop, and timers of every
  // remaining window are killed.
  loop_.SetDispatcher(nullptr);
  loop_.SetInputTracker(nullptr);
  for (auto& [hwnd, w] : windows_) loop_.KillWindowTimers(hwnd);
}

// ---- Windows ---------------------------------------------------------------

Desktop::Window* Desktop::Find(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

const Desktop::Window* Desktop::Find(Hwnd hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

template <typename Fn>
void Desktop::Notify(Fn fn) {
  auto observers = observers_;  // an observer may remove itself
  for (auto* o : observers) fn(*o);
}

// Fails with 0 when the parent is unknown. Each new handle is the previous one plus two.
Hwnd Desktop::CreateWindow(const WindowSpec& spec) {
  if (spec.parent && !Find(spec.parent)) return 0;
  Hwnd hwnd = next_hwnd_;
  next_hwnd_ += 2;
  Window& w = windows_[hwnd];
  w.hwnd = hwnd;
  w.class_name = spec.class_name;
  w.title = spec.title;
  // Visibility and disabled state are kept in their own fields rather than in the style, and
  // GetStyle adds them back. Visibility is applied last, so observers hear of the show only once
  // the window is fully set up.
  w.style = spec.style & ~(WS_VISIBLE | WS_DISABLED);
  w.ex_style = spec.ex_style & ~WS_EX_TOPMOST;
  w.rect = w.normal_rect = spec.rect;
  w.parent = spec.parent;
  // Only top-level windows keep an owner; a child's owner is dropped.
  w.owner = spec.parent ? 0 : spec.owner;
  w.process_id = spec.process_id ? spec.process_id : own_pid_;
  w.enabled = (spec.style & WS_DISABLED) == 0;
  w.class_icon = spec.class_icon;
  w.proc = spec.proc;
  w.object = spec.object;
  if (spec.parent) {
    w.style |= WS_CHILD;
    auto& siblings = windows_[spec.parent].children;
    siblings.insert(siblings.begin(), hwnd);
  } else {
    // The topmost bit was cleared above and is restored only for top-level windows, before
    // PlaceInZOrder puts the window at the front of its band.
    if (spec.ex_style & WS_EX_TOPMOST) w.ex_style |= WS_EX_TOPMOST;
    PlaceInZOrder(hwnd, HWND_TOP);
  }
  if (spec.style & WS_VISIBLE) SetVisible(windows_[hwnd], true);
  return hwnd;
}

bool Desktop::DestroyWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (!w) return false;
  // Owned windows and children go first, as the desktop destroys them.
  std::vector<Hwnd> doomed;
  // Owned windows are looked for only among top-level windows. Each recursive destroy can remove
  // more windows, which is why the window is found again afterwards.
  for (Hwnd h : zorder_)
    if (windows_[h].owner == hwnd) doomed.push_back(h);
  for (Hwnd h : w->children) doomed.push_back(h);
  for (Hwnd h : doomed) DestroyWindow(h);

  w = Find(hwnd);
  if (!w) return false;  // a WM_DESTROY handler destroyed it already
  // The window is hidden before WM_DESTROY, so observers get OnWindowHidden before
  // OnWindowDestroyed.
  if (w->visible && IsOwnTopLevel(*w)) SetVisible(*w, false);
  CallProc(hwnd, WM_DESTROY, 0, 0);
  w = Find(hwnd);
  if (!w) return false;
  if (IsOwnTopLevel(*w)) Notify([hwnd](DesktopObserver& o) { o.OnWindowDestroyed(hwnd); });
  loop_.KillWindowTimers(hwnd);
  if (w->parent) {
    if (Window* p = Find(w->parent)) std::erase(p->children, hwnd);
  } else {
    std::erase(zorder_, hwnd);
  }
  // This is worked out before the window is erased, because GetRoot needs the window to exist.
  bool had_focus = focus_ && (focus_ == hwnd || GetRoot(focus_) == hwnd);
  if (focus_ == hwnd) focus_ = 0;
  windows_.erase(hwnd);
  if (foreground_ == hwnd) foreground_ = 0;
  if (had_focus) focus_ = 0;
  // Stale last_focus handles are cleared so that Activate never restores focus to a destroyed
  // window.
  for (auto& [h, other] : windows_)
    if (other.last_focus == hwnd) other.last_focus = 0;
  return true;
}

// Only the process's top-level windows are collected; their children and owned windows go with
// them through DestroyWindow.
void Desktop::DestroyProcessWindows(uint32_t process_id) {
  std::vector<Hwnd> doomed;
  for (Hwnd h : zorder_)
    if (windows_[h].process_id == process_id) doomed.push_back(h);
  for (Hwnd h : doomed) DestroyWindow(h);
}

bool Desktop::IsWindow(Hwnd hwnd) const { return Find(hwnd) != nullptr; }

std::string Desktop::GetClassName(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->class_name : std::string();
}

std::string Desktop::GetWindowText(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->title : std::string();
}

bool Desktop::SetWindowText(Hwnd hwnd, const std::string& text) {
  Window* w = Find(hwnd);
  if (!w) return false;
  w->title = text;
  return true;
}

Hwnd Desktop::GetOwner(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->owner : 0;
}

Hwnd Desktop::GetParent(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->parent : 0;
}

// Refuses unknown windows and cycles: the walk up from the new parent finds the window if the new
// parent is among its descendants. Returns the previous parent, which is 0 both for a window that
// was top-level and on failure.
Hwnd Desktop::SetParent(Hwnd hwnd, Hwnd parent) {
  Window* w = Find(hwnd);
  if (!w || (parent && !Find(parent))) return 0;
  for (Hwnd h = parent; h; h = GetParent(h))
    if (h == hwnd) return 0;
  Hwnd previous = w->parent;
  if (previous) {
    std::erase(windows_[previous].children, hwnd);
  } else {
    std::erase(zorder_, hwnd);
    if (foreground_ == hwnd) foreground_ = 0;
  }
  w->parent = parent;
  // Becoming a child drops the owner and puts the window at the front of its new siblings;
  // becoming top-level puts it at the top of the z-order.
  if (parent) {
    w->style |= WS_CHILD;
    w->owner = 0;
    auto& siblings = windows_[parent].children;
    siblings.insert(siblings.begin(), hwnd);
  } else {
    w->style &= ~WS_CHILD;
    PlaceInZOrder(hwnd, HWND_TOP);
  }
  return previous;
}

bool Desktop::IsOwnTopLevel(const Window& w) const {
  // A window of this process counts as its own top-level window when it has no parent, or when its
  // parent belongs to another process.
  if (w.process_id != own_pid_) return false;
  const Window* parent = w.parent ? Find(w.parent) : nullptr;
  return !parent || parent->process_id != own_pid_;
}

Hwnd Desktop::GetRoot(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  while (w && w->parent) w = Find(w->parent);
  return w ? w->hwnd : 0;
}

uint32_t Desktop::GetWindowProcessId(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->process_id : 0;
}

uint32_t Desktop::GetStyle(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  if (!w) return 0;
  // The visibility and disabled bits are built from the window's state rather than stored.
  return w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED);
}

void Desktop::SetStyle(Hwnd hwnd, uint32_t style) {
  // The visible, disabled and child bits cannot be set here: the first two follow the window's
  // state, and the child bit follows its parent.
  if (Window* w = Find(hwnd)) w->style = (style & ~(WS_VISIBLE | WS_DISABLED)) | (w->parent ? WS_CHILD : 0);
}

uint32_t Desktop::GetExStyle(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->ex_style : 0;
}

void Desktop::SetExStyle(Hwnd hwnd, uint32_t ex_style) {
  // The topmost bit only changes through SetWindowPos.
  if (Window* w = Find(hwnd)) w->ex_style = (ex_style & ~WS_EX_TOPMOST) | (w->ex_style & WS_EX_TOPMOST);
}

uintptr_t Desktop::GetClassIcon(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->class_icon : 0;
}

WindowObject* Desktop::GetWindowObject(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->object : nullptr;
}

void Desktop::SetWindowObject(Hwnd hwnd, WindowObject* object) {
  if (Window* w = Find(hwnd)) w->object = object;
}

WindowProc Desktop::SetWindowProc(Hwnd hwnd, WindowProc proc) {
  Window* w = Find(hwnd);
  if (!w) return {};
  // The swap leaves the old procedure in `proc`, which is returned. An unknown window gives an
  // empty procedure.
  std::swap(w->proc, proc);
  return proc;
}

bool Desktop::IsWindowVisible(Hwnd hwnd) const {
  // A window is visible only when it and every ancestor up to a top-level window are visible. A
  // chain broken by a missing parent gives false.
  for (const Window* w = Find(hwnd); w; w = Find(w->parent)) {
    if (!w->visible) return false;
    if (!w->parent) return true;
  }
  return false;
}

bool Desktop::IsWindowEnabled(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w && w->enabled;
}

bool Desktop::EnableWindow(Hwnd hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (!w) return false;
  // Returns whether the window was disabled before the call; WM_ENABLE is sent only when the state
  // actually changes.
  bool was_disabled = !w->enabled;
  if (w->enabled != enable) {
    w->enabled = enable;
    CallProc(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  }
  return was_disabled;
}

ShowState Desktop::GetShowState(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  return w ? w->show : ShowState::Normal;
}

bool Desktop::IsTopmost(Hwnd hwnd) const { return (GetExStyle(hwnd) & WS_EX_TOPMOST) != 0; }

Rect Desktop::GetWindowRect(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  if (!w) return Rect{};
  // A child's rectangle is stored relative to its parent's client area. It becomes screen
  // coordinates through the parent's ClientToScreen, which recurses up the chain.
  if (!w->parent) return w->rect;
  Point origin = ClientToScreen(w->parent, Point{w->rect.left, w->rect.top});
  return Rect{origin.x, origin.y, origin.x + w->rect.width(), origin.y + w->rect.height()};
}

Rect Desktop::FrameInsets(uint32_t style, uint32_t ex_style) const {
  int fx = 0, fy = 0;
  // A thick frame takes precedence over a dialog frame, and a dialog frame over a plain border. A
  // caption is counted only when every WS_CAPTION bit is set. With a size frame of 4 and a caption
  // of 19, the insets are {4, 23, 4, 4}.
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXSIZEFRAME);
    fy = GetSystemMetrics(SM_CYSIZEFRAME);
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  return Rect{fx, fy + caption, fx, fy};
}

Rect Desktop::GetClientRect(Hwnd hwnd) const {
  const Window* w = Find(hwnd);
  if (!w) return Rect{};
  Rect f = FrameInsets(w->style, w->ex_style);
  // With insets {4, 23, 4, 4}, a 300x200 window has a 292x173 client area. A frame larger than the
  // window gives zero, not a negative size.
  return Rect{0, 0, std::max(0, w->rect.width() - f.left - f.right), std::max(0, w->rect.height() - f.top - f.bottom)};
}

Point Desktop::ClientToScreen(Hwnd hwnd, Point p) const {
  const Window* w = Find(hwnd);
  if (!w) return p;
  Rect outer = GetWindowRect(hwnd);
  Rect f = FrameInsets(w->style, w->ex_style);
  return Point{outer.left + f.left + p.x, outer.top + f.top + p.y};
}

// ---- Placement and z-order ---------------------------------------------------

void Desktop::PlaceInZOrder(Hwnd hwnd, Hwnd insert_after) {
  // Children have no topmost band. HWND_BOTTOM goes last, a known sibling is followed directly,
  // and anything else (HWND_TOP, or an unknown handle) goes first.
  Window& w = windows_[hwnd];
  if (w.parent) {
    auto& siblings = windows_[w.parent].children;
    std::erase(siblings, hwnd);
    if (insert_after == HWND_BOTTOM)
      siblings.push_back(hwnd);
    else if (auto it = std::find(siblings.begin(), siblings.end(), insert_after); it != siblings.end())
      siblings.insert(it + 1, hwnd);
    else
      siblings.insert(siblings.begin(), hwnd);
    return;
  }
  std::erase(zorder_, hwnd);
  // Among top-level windows the topmost band comes first. The normal band starts at the first
  // window that is not topmost.
  auto band_start = [this](bool topmost) {
    if (topmost) return zorder_.begin();
    return std::find_if(zorder_.begin(), zorder_.end(), [this](Hwnd h) { return !IsTopmost(h); });
  };
  if (insert_after == HWND_TOPMOST) w.ex_style |= WS_EX_TOPMOST;
  if (insert_after == HWND_NOTOPMOST || insert_after == HWND_BOTTOM) w.ex_style &= ~WS_EX_TOPMOST;
  if (insert_after == HWND_BOTTOM) {
    zorder_.push_back(hwnd);
    return;
  }
  // Only a real window handle (above HWND_BOTTOM) that is present in the list places the window
  // right behind it.
  if (auto after = std::find(zorder_.begin(), zorder_.end(), insert_after);
      insert_after > HWND_BOTTOM && after != zorder_.end()) {
    // Right behind another window, taking over its band.
    if (IsTopmost(insert_after))
      w.ex_style |= WS_EX_TOPMOST;
    else
      w.ex_style &= ~WS_EX_TOPMOST;
    zorder_.insert(after + 1, hwnd);
    return;
  }
  // Otherwise the window goes to the front of its band. HWND_NOTOPMOST, for example, places it at
  // the front of the normal band.
  zorder_.insert(band_start(IsTopmost(hwnd)), hwnd);
  // The windows it owns come along and stay in front of it.
  std::vector<Hwnd> owned;
  for (Hwnd h : zorder_)
    if (windows_[h].owner == hwnd) owned.push_back(h);
  // Owned windows are moved just in front of their owner, keeping their relative order. With
  // z-order [X, A, B], where H owns A and B, raising H gives [A, B, H, X]. An owned topmost window
  // with a normal owner is left where it is.
  for (Hwnd o : owned) {
    if (IsTopmost(hwnd)) windows_[o].ex_style |= WS_EX_TOPMOST;
    if (IsTopmost(o) != IsTopmost(hwnd)) continue;  // a topmost window stays in its band
    std::erase(zorder_, o);
    zorder_.insert(std::find(zorder_.begin(), zorder_.end(), hwnd), o);
  }
}

void Desktop::SetVisible(Window& w, bool visible) {
  // Showing or hiding a window that is already in that state does nothing, and no notification is
  // sent.
  if (w.visible == visible) return;
  Hwnd hwnd = w.hwnd;
  w.visible = visible;
  bool own = IsOwnTopLevel(w);
  if (!visible) {
    // Focus is dropped when it is on this window, inside it, or on a window that is no longer
    // visible.
    if (focus_ && (focus_ == hwnd || GetRoot(focus_) == hwnd || !IsWindowVisible(focus_))) focus_ = 0;
    if (foreground_ == hwnd) {
      foreground_ = 0;
      // The owner, or else the front window of the same program, takes over.
      Hwnd next = 0;
      if (w.owner && IsWindowVisible(w.owner)) next = w.owner;
      for (Hwnd h : zorder_)
        if (!next && h != hwnd && windows_[h].visible && windows_[h].process_id == w.process_id &&
            windows_[h].show != ShowState::Minimized)
          next = h;
      if (next) Activate(next);
    }
  }
  // Observers hear about the change only after focus and activation have moved.
  if (own) Notify([hwnd, visible](DesktopObserver& o) { visible ? o.OnWindowShown(hwnd) : o.OnWindowHidden(hwnd); });
}

void Desktop::ApplyShowState(Window& w, ShowState state) {
  if (w.show == state) return;
  // The desktop's own window (the program manager, its worker windows) is
  // the desktop itself: it is neither minimised nor maximised.
  if (SameText(w.class_name, "Progman") || SameText(w.class_name, "WorkerW")) return;
  // normal_rect is saved only when leaving Normal, so minimising a maximised window and then
  // restoring it returns to the rectangle from before the maximise.
  if (w.show == ShowState::Normal) w.normal_rect = w.rect;
  w.show = state;
  switch (state) {
    case ShowState::Normal:
      w.rect = w.normal_rect;
      break;
    case ShowState::Minimized:
      w.rect = kMinimizedRect;
      break;
    case ShowState::Maximized: {
      auto info = GetMonitorInfo(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST));
      // A maximised window fills its monitor's work area, or the desktop's work area when there is
      // no monitor information.
      w.rect = info ? info->work : WorkArea();
      break;
    }
  }
  // Minimising the foreground window leaves no foreground and no focus; unlike hiding, it
  // activates nothing else.
  if (w.hwnd == foreground_ && state == ShowState::Minimized) {
    foreground_ = 0;
    focus_ = 0;
  }
  if (IsOwnTopLevel(w)) Notify([hwnd = w.hwnd](DesktopObserver& o) { o.OnWindowMoved(hwnd); });
}

bool Desktop::ShowWindow(Hwnd hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return false;
  bool was_visible = w->visible;
  bool activate = false;
  // Restore, normal, default and maximise commands activate the window, and SW_SHOW does too
  // unless the window is minimised. The minimise commands, SW_SHOWNA and SW_SHOWNOACTIVATE do not.
  // An unknown command changes nothing. Only top-level windows are activated, and the call returns
  // whether the window was visible before.
  switch (cmd) {
    case SW_HIDE:
      SetVisible(*w, false);
      return was_visible;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      ApplyShowState(*w, ShowState::Normal);
      activate = true;
      break;
    case SW_SHOWNOACTIVATE:
      ApplyShowState(*w, ShowState::Normal);
      break;
    case SW_SHOW:
      activate = w->show != ShowState::Minimized;
      break;
    case SW_SHOWNA:
      break;
    case SW_SHOWMAXIMIZED:
      ApplyShowState(*w, ShowState::Maximized);
      activate = true;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      ApplyShowState(*w, ShowState::Minimized);
      break;
    default:
      return was_visible;
  }
  SetVisible(*w, true);
  if (activate && !w->parent) Activate(hwnd);
  return was_visible;
}

bool Desktop::SetWindowPos(Hwnd hwnd, Hwnd insert_after, int x, int y, int cx, int cy, uint32_t flags) {
  Window* w = Find(hwnd);
  if (!w) return false;
  WindowPos pos{hwnd, insert_after, x, y, cx, cy, flags};
  // The procedure gets a pointer to `pos` and may change it, and the code after this reads only
  // `pos`. For example, with an old rect of {0, 0, 100, 50}, a move to (10, 20) with SWP_NOSIZE
  // gives {10, 20, 110, 70}.
  CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<intptr_t>(&pos));
  w = Find(hwnd);
  if (!w) return false;
  Rect old = w->rect;
  Rect r = old;
  if (!(pos.flags & SWP_NOMOVE)) r = Rect{pos.x, pos.y, pos.x + old.width(), pos.y + old.height()};
  if (!(pos.flags & SWP_NOSIZE)) r.right = r.left + std::max(0, pos.cx), r.bottom = r.top + std::max(0, pos.cy);
  if (w->show == ShowState::Minimized)
    w->normal_rect = r;  // a minimised window keeps its parking place
  else
    w->rect = r;
  if (!(pos.flags & SWP_NOZORDER)) PlaceInZOrder(hwnd, pos.insert_after);
  if (pos.flags & SWP_SHOWWINDOW) SetVisible(*w, true);
  if (pos.flags & SWP_HIDEWINDOW) SetVisible(*w, false);
  if (!(pos.flags & SWP_NOACTIVATE) && !w->parent && w->visible && w->show != ShowState::Minimized) Activate(hwnd);
  // WM_SIZE is sent only when the size changed, carrying the client width and height packed by
  // MakeLParam.
  if (Find(hwnd) && (w->rect.width() != old.width() || w->rect.height() != old.height())) {
    Rect c = GetClientRect(hwnd);
    CallProc(hwnd, WM_SIZE, 0, MakeLParam(c.width(), c.height()));
  }
  if (Find(hwnd)) CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<intptr_t>(&pos));
  w = Find(hwnd);
  // OnWindowMoved fires only when the rectangle changed and the window is one of this process's
  // own top-level windows.
  if (w && w->rect != old && IsOwnTopLevel(*w)) Notify([hwnd](DesktopObserver& o) { o.OnWindowMoved(hwnd); });
  return true;
}

bool Desktop::MoveWindow(Hwnd hwnd, int x, int y, int width, int height) {
  // A move or resize that keeps the z-order and does not activate the window.
  return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Desktop::BringWindowToTop(Hwnd hwnd) {
  if (!Find(hwnd)) return false;
  PlaceInZOrder(hwnd, HWND_TOP);
  return true;
}

// A copy of the z-order, listed front to back.
std::vector<Hwnd> Desktop::TopLevelWindows() const { return zorder_; }

std::vector<Hwnd> Desktop::Children(Hwnd parent) const {
  const Window* w = Find(parent);
  return w ? w->children : std::vector<Hwnd>{};
}

void Desktop::EnumWindows(const std::function<bool(Hwnd)>& fn) const {
  // A copy: the callback may create, destroy or re-order windows.
  for (Hwnd h : std::vector<Hwnd>(zorder_))
    if (IsWindow(h) && !fn(h)) return;
}

void Desktop::EnumChildWindows(Hwnd parent, const std::function<bool(Hwnd)>& fn) const {
  // Walks depth first, each child before its own children, over copies of the child lists. The
  // callback returning false ends the whole walk.
  std::function<bool(Hwnd)> walk = [&](Hwnd p) {
    for (Hwnd h : Children(p)) {
      if (!IsWindow(h)) continue;
      if (!fn(h) || !walk(h)) return false;
    }
    return true;
  };
  walk(parent);
}

namespace {
bool Matches(const std::string& value, const std::optional<std::string>& wanted) {
  // A filter that is not set matches any value; a set one is compared with SameText.
  return !wanted || SameText(value, *wanted);
}
}  // namespace

Hwnd Desktop::FindWindow(const std::optional<std::string>& class_name, const std::optional<std::string>& title) const {
  // Only top-level windows are searched, front to back; the first match wins.
  for (Hwnd h : zorder_) {
    const Window& w = windows_.at(h);
    if (Matches(w.class_name, class_name) && Matches(w.title, title)) return h;
  }
  return 0;
}

Hwnd Desktop::FindWindowEx(Hwnd parent, Hwnd after, const std::optional<std::string>& class_name,
                           const std::optional<std::string>& title) const {
  // A parent of 0 searches the top-level windows. The search starts just after `after`, and an
  // `after` that is not in the list gives 0.
  std::vector<Hwnd> list = parent ? Children(parent) : zorder_;
  auto it = list.begin();
  if (after) {
    it = std::find(list.begin(), list.end(), after);
    if (it == list.end()) return 0;
    ++it;
  }
  for (; it != list.end(); ++it) {
    const Window& w = windows_.at(*it);
    if (Matches(w.class_name, class_name) && Matches(w.title, title)) return *it;
  }
  return 0;
}

// ---- Activation and focus ----------------------------------------------------

void Desktop::Activate(Hwnd hwnd) {
  // Works on the top-level window: it is raised first. WM_ACTIVATE goes to the old window with
  // wparam 0 and then to the new one with wparam 1, each carrying the other's handle. foreground_
  // is checked again, since a handler may activate another window. Focus then returns to the last
  // focused window, or to the root.
  Hwnd root = GetRoot(hwnd);
  if (!root) return;
  PlaceInZOrder(root, HWND_TOP);
  if (foreground_ != root) {
    Hwnd old = foreground_;
    foreground_ = root;
    if (old) CallProc(old, WM_ACTIVATE, 0, static_cast<intptr_t>(root));
    if (Find(root)) CallProc(root, WM_ACTIVATE, 1, static_cast<intptr_t>(old));
  }
  Window* w = Find(root);
  if (!w || foreground_ != root) return;
  Hwnd target = w->last_focus && IsWindow(w->last_focus) ? w->last_focus : root;
  if (focus_ != target) SetFocus(target);
}

bool Desktop::SetForegroundWindow(Hwnd hwnd) {
  Hwnd root = GetRoot(hwnd);
  // Fails only for an unknown window; activation itself always happens.
  if (!root) return false;
  Activate(root);
  return true;
}

// Fails for unknown or hidden windows. Switching to another process's window can be refused by the
// switch_blocked_ callback. A minimised window is restored before being activated.
bool Desktop::UserSwitchTo(Hwnd hwnd) {
  Hwnd root = GetRoot(hwnd);
  if (!root || !windows_[root].visible) return false;
  bool other_program = GetWindowProcessId(root) != GetWindowProcessId(foreground_);
  if (other_program && switch_blocked_ && switch_blocked_()) return false;
  if (IsIconic(root)) ApplyShowState(windows_[root], ShowState::Normal);
  Activate(root);
  return true;
}

void Desktop::SwitchToNextApplication() {
  // Switches to the first window in z-order that is not the foreground window and is visible,
  // unowned and titled, skipping the taskbar and program-manager classes.
  for (Hwnd h : zorder_) {
    const Window& w = windows_[h];
    if (h == foreground_ || !w.visible || w.owner || w.title.empty()) continue;
    if (SameText(w.class_name, "Shell_TrayWnd") || SameText(w.class_name, "Progman")) continue;
    UserSwitchTo(h);
    return;
  }
}

// A handle of 0 clears focus; an unknown handle fails and returns 0. last_focus is recorded before
// the messages go out. WM_KILLFOCUS goes to the old window and WM_SETFOCUS to the new one, each
// carrying the other's handle.
Hwnd Desktop::SetFocus(Hwnd hwnd) {
  Hwnd old = focus_;
  if (hwnd && !Find(hwnd)) return 0;
  if (hwnd == old) return old;
  Hwnd root = GetRoot(hwnd);
  if (root) windows_[root].last_focus = hwnd;
  focus_ = hwnd;
  if (old && Find(old)) CallProc(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd && Find(hwnd)) CallProc(hwnd, WM_SETFOCUS, old, 0);
  // Focusing a window of another top-level window activates that one.
  if (root && foreground_ != root && windows_[root].visible) Activate(root);
  return old;
}

// ---- Messages ----------------------------------------------------------------

bool Desktop::PostMessage(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // A handle of 0 is accepted and posted as it is; an unknown window fails.
  if (hwnd && !Find(hwnd)) return false;
  loop_.PostMessage(Message{hwnd, msg, wparam, lparam});
  return true;
}

intptr_t Desktop::SendMessage(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // Calls the procedure synchronously and returns its result; an unknown window gives 0.
  if (!Find(hwnd)) return 0;
  return CallProc(hwnd, msg, wparam, lparam);
}

// A window with no procedure gets default handling.
intptr_t Desktop::CallProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  WindowProc proc = w->proc;  // the procedure may replace itself or destroy the window
  if (proc) return proc(hwnd, msg, wparam, lparam);
  return DefWindowProc(hwnd, msg, wparam, lparam);
}

intptr_t Desktop::DefWindowProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before matching.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_SHOWMAXIMIZED);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 sends a close request to the top-level window. Every other message, and any key not
      // handled above, returns 0.
      if (wparam == static_cast<uintptr_t>(VK_F4) && (GetKeyState(VK_MENU) & KEY_DOWN))
        SendMessage(GetRoot(hwnd), WM_SYSCOMMAND, SC_CLOSE);
      return 0;
    default:
      return 0;
  }
}

void Desktop::Dispatch(const Message& msg) {
  // Messages for destroyed windows are dropped. A message for the handle 0 is dropped too, since
  // no window has that handle.
  if (!Find(msg.hwnd)) return;
  if (IsInputMessage(msg.message)) {
    // Input never reaches a disabled window or one inside a disabled window.
    for (Hwnd h = msg.hwnd; h; h = GetParent(h))
      if (!IsWindowEnabled(h)) return;
    if (IsButtonDown(msg.message)) {
      // Activation comes before focus. The second step is skipped for a non-client press, and also
      // when activation destroyed the window.
      Activate(msg.hwnd);
      if (Find(msg.hwnd) && msg.message != WM_NCLBUTTONDOWN) SetFocus(msg.hwnd);
    }
    if (msg.message == WM_KEYDOWN) {
      // The character comes next, before any input queued behind the key.
      uint32_t ch = msg.typed ? msg.typed : CharForKey(static_cast<int>(msg.wparam));
      if (ch > 0xFFFF) {  // two UTF-16 units, the high one first
        // The low unit is posted first, because PostMessageNext puts each message at the front of
        // the queue, so the high unit posted next arrives before it. For U+1F600, 0xF600 gives low
        // 0xDE00 and high 0xD83D.
        loop_.PostMessageNext(Message{msg.hwnd, WM_CHAR, 0xDC00 + ((ch - 0x10000) & 0x3FF), msg.lparam});
        ch = 0xD800 + ((ch - 0x10000) >> 10);
      }
      if (ch) loop_.PostMessageNext(Message{msg.hwnd, WM_CHAR, ch, msg.lparam});
    }
  }
  // The message itself is delivered after any activation and focus changes.
  CallProc(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

void Desktop::UpdateWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  // Paints synchronously. Observers hear only when the window survives, is visible and is one of
  // this process's own top-level windows.
  CallProc(hwnd, WM_PAINT, 0, 0);
  w = Find(hwnd);
  if (w && IsOwnTopLevel(*w) && w->visible) Notify([hwnd](DesktopObserver& o) { o.OnWindowPainted(hwnd); });
}

bool Desktop::SetTimer(Hwnd hwnd, uintptr_t id, uint32_t interval_ms) {
  // Timers can be set only on existing windows; KillTimer passes straight to the loop.
  if (!Find(hwnd)) return false;
  loop_.SetWindowTimer(hwnd, id, interval_ms);
  return true;
}

bool Desktop::KillTimer(Hwnd hwnd, uintptr_t id) { return loop_.KillWindowTimer(hwnd, id); }


}  // namespace platform
