#include "platform/Desktop.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/Text.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// The metrics of a Windows 10 desktop at 96 dots per inch; the profile's
// "metrics" section overrides them by name.
struct MetricName {
  const char* name;
  int index;
  int value;
};
constexpr MetricName kMetrics[] = {
    {"SM_CXVSCROLL", SM_CXVSCROLL, 17}, {"SM_CYHSCROLL", SM_CYHSCROLL, 17},
    {"SM_CYCAPTION", SM_CYCAPTION, 23}, {"SM_CXBORDER", SM_CXBORDER, 1},
    {"SM_CYBORDER", SM_CYBORDER, 1},    {"SM_CXDLGFRAME", SM_CXDLGFRAME, 3},
    {"SM_CYDLGFRAME", SM_CYDLGFRAME, 3}, {"SM_CXICON", SM_CXICON, 32},
    {"SM_CYICON", SM_CYICON, 32},       {"SM_CYMENU", SM_CYMENU, 20},
    {"SM_CXSIZEFRAME", SM_CXSIZEFRAME, 4}, {"SM_CYSIZEFRAME", SM_CYSIZEFRAME, 4},
    {"SM_CXEDGE", SM_CXEDGE, 2},        {"SM_CYEDGE", SM_CYEDGE, 2},
    {"SM_CXSMICON", SM_CXSMICON, 16},   {"SM_CYSMICON", SM_CYSMICON, 16},
    {"SM_CXPADDEDBORDER", SM_CXPADDEDBORDER, 4},
};

Rect RectFromJson(const Json& j, Rect fallback) {
  if (!j.is_array() || j.size() != 4) return fallback;
  for (auto& v : j)
    if (!v.is_number_integer()) return fallback;
  return Rect{j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

template <typename T>
T Value(const Json& section, const char* key, T fallback) {
  auto it = section.find(key);
  if (it == section.end()) return fallback;
  try {
    return it->get<T>();
  } catch (const Json::exception&) {
    return fallback;
  }
}

bool IsInputMessage(uint32_t msg) {
  return (msg >= WM_KEYDOWN && msg <= 0x0109) || (msg >= WM_MOUSEMOVE && msg <= 0x020E) ||
         (msg >= 0x00A0 && msg <= 0x00A9);
}

bool IsButtonDown(uint32_t msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
}

// Distance from a point to a rectangle (0 inside).
int64_t Distance(const Rect& r, Point p) {
  int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Where minimised windows are parked, as the desktop does.
constexpr Rect kMinimizedRect{-32000, -32000, -32000 + 160, -32000 + 28};

}  // namespace

Desktop::Desktop(MessageLoop& loop, const MachineProfile& profile, ProcessResolver resolver)
    : loop_(loop), resolver_(std::move(resolver)), own_pid_(static_cast<uint32_t>(getpid())) {
  for (auto& m : kMetrics) metrics_[m.index] = m.value;
  LoadProfile(profile);
  loop_.SetDispatcher([this](const Message& msg) { Dispatch(msg); });
  loop_.SetInputTracker([this](const Message& msg) { TrackInput(msg); });
}

Desktop::~Desktop() {
  loop_.SetDispatcher(nullptr);
  loop_.SetInputTracker(nullptr);
  for (auto& [hwnd, w] : windows_) loop_.KillWindowTimers(hwnd);
}

// ---- Profile -------------------------------------------------------------

void Desktop::LoadProfile(const MachineProfile& profile) {
  const Json& screen = profile.Section("screen");
  int width = Value(screen, "width", 1920), height = Value(screen, "height", 1080);
  dpi_ = Value(screen, "dpi", 96);
  if (auto it = screen.find("monitors"); it != screen.end() && it->is_array())
    for (auto& m : *it) monitors_.push_back(RectFromJson(m.value("rect", Json()), Rect{0, 0, width, height}));
  if (monitors_.empty()) monitors_.push_back(Rect{0, 0, width, height});

  const Json& metrics = profile.Section("metrics");
  for (auto& m : kMetrics) metrics_[m.index] = Value(metrics, m.name, metrics_[m.index]);

  const Json& desktop = profile.Section("desktop");
  composition_ = Value(desktop, "composition", true);
  composition_api_ = Value(desktop, "composition_api", true);
  composition_switchable_ = Value(desktop, "composition_switchable", false);
  // Listed front to back; each new window goes in front, so build from the back.
  if (auto it = desktop.find("windows"); it != desktop.end() && it->is_array())
    for (auto w = it->rbegin(); w != it->rend(); ++w) CreateFromProfile(*w, 0);

  CreateTaskBar(profile.Section("taskbar"));
}

void Desktop::CreateTaskBar(const Json& section) {
  has_taskbar_ = Value(section, "window", true);
  taskbar_edge_ = Value<std::string>(section, "edge", "bottom");
  taskbar_size_ = Value(section, "size", 40);
  appbar_state_ = (Value(section, "autohide", false) ? ABS_AUTOHIDE : 0) |
                  (Value(section, "topmost", true) ? ABS_ALWAYSONTOP : 0);
  if (!has_taskbar_) return;
  Rect m = monitors_.front();
  Rect r = m;
  if (taskbar_edge_ == "top")
    r.bottom = m.top + taskbar_size_;
  else if (taskbar_edge_ == "left")
    r.right = m.left + taskbar_size_;
  else if (taskbar_edge_ == "right")
    r.left = m.right - taskbar_size_;
  else
    r.top = m.bottom - taskbar_size_;
  Json tray = {{"class", "Shell_TrayWnd"}, {"title", ""}, {"process", "explorer.exe"}, {"topmost", true}};
  tray["rect"] = {r.left, r.top, r.right, r.bottom};
  if (auto it = section.find("children"); it != section.end()) tray["children"] = *it;
  CreateFromProfile(tray, 0);
}

Hwnd Desktop::CreateFromProfile(const Json& w, Hwnd parent) {
  if (!w.is_object()) return 0;
  WindowSpec spec;
  spec.class_name = Value<std::string>(w, "class", "");
  spec.title = Value<std::string>(w, "title", "");
  spec.parent = parent;
  spec.rect = RectFromJson(w.value("rect", Json()), Rect{});
  if (Value(w, "visible", true)) spec.style |= WS_VISIBLE;
  if (Value(w, "topmost", false)) spec.ex_style |= WS_EX_TOPMOST;
  spec.class_icon = Value<uintptr_t>(w, "icon", 0);
  std::string process = Value<std::string>(w, "process", "");
  spec.process_id = Value<uint32_t>(w, "pid", 0);
  if (parent) {
    spec.process_id = GetWindowProcessId(parent);
  } else if (spec.process_id == 0) {
    // Windows of other programs never belong to the client's own process.
    spec.process_id = resolver_ && !process.empty() ? resolver_(process) : 0;
    if (spec.process_id == 0) spec.process_id = UINT32_MAX;
  }
  Hwnd hwnd = CreateWindow(spec);
  std::string show = Value<std::string>(w, "show", "normal");
  if (show == "minimized") ApplyShowState(windows_[hwnd], ShowState::Minimized);
  if (show == "maximized") ApplyShowState(windows_[hwnd], ShowState::Maximized);
  if (auto it = w.find("children"); it != w.end() && it->is_array())
    for (auto c = it->rbegin(); c != it->rend(); ++c) CreateFromProfile(*c, hwnd);
  return hwnd;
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

Hwnd Desktop::CreateWindow(const WindowSpec& spec) {
  if (spec.parent && !Find(spec.parent)) return 0;
  Hwnd hwnd = next_hwnd_;
  next_hwnd_ += 2;
  Window& w = windows_[hwnd];
  w.hwnd = hwnd;
  w.class_name = spec.class_name;
  w.title = spec.title;
  w.style = spec.style & ~(WS_VISIBLE | WS_DISABLED);
  w.ex_style = spec.ex_style & ~WS_EX_TOPMOST;
  w.rect = w.normal_rect = spec.rect;
  w.parent = spec.parent;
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
  for (Hwnd h : zorder_)
    if (windows_[h].owner == hwnd) doomed.push_back(h);
  for (Hwnd h : w->children) doomed.push_back(h);
  for (Hwnd h : doomed) DestroyWindow(h);

  w = Find(hwnd);
  if (!w) return false;  // a WM_DESTROY handler destroyed it already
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
  bool had_focus = focus_ && (focus_ == hwnd || GetRoot(focus_) == hwnd);
  if (focus_ == hwnd) focus_ = 0;
  windows_.erase(hwnd);
  if (foreground_ == hwnd) foreground_ = 0;
  if (had_focus) focus_ = 0;
  for (auto& [h, other] : windows_)
    if (other.last_focus == hwnd) other.last_focus = 0;
  return true;
}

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
  return w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED);
}

void Desktop::SetStyle(Hwnd hwnd, uint32_t style) {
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
  std::swap(w->proc, proc);
  return proc;
}

bool Desktop::IsWindowVisible(Hwnd hwnd) const {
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
  if (!w->parent) return w->rect;
  Point origin = ClientToScreen(w->parent, Point{w->rect.left, w->rect.top});
  return Rect{origin.x, origin.y, origin.x + w->rect.width(), origin.y + w->rect.height()};
}

Rect Desktop::FrameInsets(uint32_t style, uint32_t ex_style) const {
  int fx = 0, fy = 0;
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
  zorder_.insert(band_start(IsTopmost(hwnd)), hwnd);
  // The windows it owns come along and stay in front of it.
  std::vector<Hwnd> owned;
  for (Hwnd h : zorder_)
    if (windows_[h].owner == hwnd) owned.push_back(h);
  for (Hwnd o : owned) {
    if (IsTopmost(hwnd)) windows_[o].ex_style |= WS_EX_TOPMOST;
    if (IsTopmost(o) != IsTopmost(hwnd)) continue;  // a topmost window stays in its band
    std::erase(zorder_, o);
    zorder_.insert(std::find(zorder_.begin(), zorder_.end(), hwnd), o);
  }
}

void Desktop::SetVisible(Window& w, bool visible) {
  if (w.visible == visible) return;
  Hwnd hwnd = w.hwnd;
  w.visible = visible;
  bool own = IsOwnTopLevel(w);
  if (!visible) {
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
  if (own) Notify([hwnd, visible](DesktopObserver& o) { visible ? o.OnWindowShown(hwnd) : o.OnWindowHidden(hwnd); });
}

void Desktop::ApplyShowState(Window& w, ShowState state) {
  if (w.show == state) return;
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
      w.rect = info ? info->work : WorkArea();
      break;
    }
  }
  if (w.hwnd == foreground_ && state == ShowState::Minimized) {
    foreground_ = 0;
    focus_ = 0;
  }
}

bool Desktop::ShowWindow(Hwnd hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return false;
  bool was_visible = w->visible;
  bool activate = false;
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
  if (Find(hwnd) && (w->rect.width() != old.width() || w->rect.height() != old.height())) {
    Rect c = GetClientRect(hwnd);
    CallProc(hwnd, WM_SIZE, 0, MakeLParam(c.width(), c.height()));
  }
  if (Find(hwnd)) CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<intptr_t>(&pos));
  return true;
}

bool Desktop::MoveWindow(Hwnd hwnd, int x, int y, int width, int height) {
  return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Desktop::BringWindowToTop(Hwnd hwnd) {
  if (!Find(hwnd)) return false;
  PlaceInZOrder(hwnd, HWND_TOP);
  return true;
}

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
  return !wanted || SameText(value, *wanted);
}
}  // namespace

Hwnd Desktop::FindWindow(const std::optional<std::string>& class_name, const std::optional<std::string>& title) const {
  for (Hwnd h : zorder_) {
    const Window& w = windows_.at(h);
    if (Matches(w.class_name, class_name) && Matches(w.title, title)) return h;
  }
  return 0;
}

Hwnd Desktop::FindWindowEx(Hwnd parent, Hwnd after, const std::optional<std::string>& class_name,
                           const std::optional<std::string>& title) const {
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
  if (!root) return false;
  Activate(root);
  return true;
}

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
  for (Hwnd h : zorder_) {
    const Window& w = windows_[h];
    if (h == foreground_ || !w.visible || w.owner || w.title.empty()) continue;
    if (SameText(w.class_name, "Shell_TrayWnd") || SameText(w.class_name, "Progman")) continue;
    UserSwitchTo(h);
    return;
  }
}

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
  if (hwnd && !Find(hwnd)) return false;
  loop_.PostMessage(Message{hwnd, msg, wparam, lparam});
  return true;
}

intptr_t Desktop::SendMessage(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (!Find(hwnd)) return 0;
  return CallProc(hwnd, msg, wparam, lparam);
}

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
      if (wparam == static_cast<uintptr_t>(VK_F4) && (GetKeyState(VK_MENU) & KEY_DOWN))
        SendMessage(GetRoot(hwnd), WM_SYSCOMMAND, SC_CLOSE);
      return 0;
    default:
      return 0;
  }
}

void Desktop::Dispatch(const Message& msg) {
  if (!Find(msg.hwnd)) return;
  if (IsInputMessage(msg.message)) {
    // Input never reaches a disabled window or one inside a disabled window.
    for (Hwnd h = msg.hwnd; h; h = GetParent(h))
      if (!IsWindowEnabled(h)) return;
    if (IsButtonDown(msg.message)) {
      Activate(msg.hwnd);
      if (Find(msg.hwnd) && msg.message != WM_NCLBUTTONDOWN) SetFocus(msg.hwnd);
    }
    if (msg.message == WM_KEYDOWN && msg.translate) {
      uint32_t ch = CharForKey(static_cast<int>(msg.wparam));
      if (ch) loop_.PostMessageNext(Message{msg.hwnd, WM_CHAR, ch, msg.lparam});
    }
  }
  CallProc(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

void Desktop::UpdateWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  CallProc(hwnd, WM_PAINT, 0, 0);
  w = Find(hwnd);
  if (w && IsOwnTopLevel(*w) && w->visible) Notify([hwnd](DesktopObserver& o) { o.OnWindowPainted(hwnd); });
}

bool Desktop::SetTimer(Hwnd hwnd, uintptr_t id, uint32_t interval_ms) {
  if (!Find(hwnd)) return false;
  loop_.SetWindowTimer(hwnd, id, interval_ms);
  return true;
}

bool Desktop::KillTimer(Hwnd hwnd, uintptr_t id) { return loop_.KillWindowTimer(hwnd, id); }

// ---- Keyboard and mouse --------------------------------------------------------

namespace {
// The common key of a left or right key.
int CommonKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return 0;
  }
}

// Presses or releases a key in one of the key-state tables.
void ApplyKey(std::map<int, int16_t>& keys, int vk, bool down) {
  int16_t& s = keys[vk];
  if (down) {
    if (!(s & KEY_DOWN)) s ^= KEY_TOGGLED;
    s |= KEY_DOWN;
    if (int common = CommonKey(vk)) keys[common] |= KEY_DOWN;
    return;
  }
  s = static_cast<int16_t>(s & ~KEY_DOWN);
  if (int common = CommonKey(vk)) {
    bool other_down = false;
    for (int k : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
      if (CommonKey(k) == common && k != vk && (keys[k] & KEY_DOWN)) other_down = true;
    if (!other_down) keys[common] = static_cast<int16_t>(keys[common] & ~KEY_DOWN);
  }
}

int16_t StateOf(const std::map<int, int16_t>& keys, int vk) {
  auto it = keys.find(vk);
  return it == keys.end() ? 0 : it->second;
}

}  // namespace

int16_t Desktop::GetKeyState(int vk) const { return StateOf(queue_keys_, vk); }

int16_t Desktop::GetAsyncKeyState(int vk) const { return StateOf(keys_, vk); }

void Desktop::SetKeyToggled(int vk, bool on) {
  for (auto* keys : {&keys_, &queue_keys_}) {
    int16_t& s = (*keys)[vk];
    s = static_cast<int16_t>(on ? (s | KEY_TOGGLED) : (s & ~KEY_TOGGLED));
  }
}

void Desktop::KeyDown(int vk) {
  ApplyKey(keys_, vk, true);
  bool alt = GetAsyncKeyState(VK_MENU) & KEY_DOWN;
  bool ctrl = GetAsyncKeyState(VK_CONTROL) & KEY_DOWN;
  bool blocked = switch_blocked_ && switch_blocked_();
  // The system takes the switching keys before any program sees them.
  bool system_key = ((vk == VK_TAB || vk == VK_ESCAPE) && alt && !ctrl) ||
                    (blocked && (vk == VK_LWIN || vk == VK_RWIN || (vk == VK_ESCAPE && ctrl)));
  if (system_key && vk == VK_TAB && !blocked) SwitchToNextApplication();
  if (system_key || !PostKey(vk, true)) ApplyKey(queue_keys_, vk, true);
}

void Desktop::KeyUp(int vk) {
  ApplyKey(keys_, vk, false);
  if (!PostKey(vk, false)) ApplyKey(queue_keys_, vk, false);
}

void Desktop::TrackInput(const Message& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    ApplyKey(queue_keys_, static_cast<int>(msg.wparam), true);
  else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
    ApplyKey(queue_keys_, static_cast<int>(msg.wparam), false);
}

bool Desktop::PostKey(int vk, bool down) {
  Hwnd target = focus_ ? focus_ : foreground_;
  if (!target) return false;
  bool alt = GetAsyncKeyState(VK_MENU) & KEY_DOWN;
  bool ctrl = GetAsyncKeyState(VK_CONTROL) & KEY_DOWN;
  bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1; bit 29 with Alt; bits 30 and 31 on release.
  uint32_t lparam = 1 | (alt ? (1u << 29) : 0) | (down ? 0 : (3u << 30));
  loop_.PostMessage(Message{target, msg, static_cast<uintptr_t>(vk), static_cast<intptr_t>(lparam), true});
  return true;
}

void Desktop::TypeChar(uint32_t code) {
  Hwnd target = focus_ ? focus_ : foreground_;
  if (target) loop_.PostMessage(Message{target, WM_CHAR, code, 1});
}

void Desktop::Click(Hwnd hwnd, Point client) {
  PostMessage(hwnd, WM_LBUTTONDOWN, 1, MakeLParam(client.x, client.y));
  PostMessage(hwnd, WM_LBUTTONUP, 0, MakeLParam(client.x, client.y));
}

uint32_t Desktop::CharForKey(int vk) const {
  bool shift = GetKeyState(VK_SHIFT) & KEY_DOWN;
  if ((GetKeyState(VK_CONTROL) & KEY_DOWN) || (GetKeyState(VK_MENU) & KEY_DOWN)) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    bool caps = GetKeyState(VK_CAPITAL) & KEY_TOGGLED;
    return static_cast<uint32_t>(shift != caps ? vk : vk + ('a' - 'A'));
  }
  if (vk >= '0' && vk <= '9') {
    if (!shift) return static_cast<uint32_t>(vk);
    // Shift with a digit on the Japanese keyboard; Shift+0 makes nothing.
    static const char kShifted[] = "\0!\"#$%&'()";
    return static_cast<uint8_t>(kShifted[vk - '0']);
  }
  if (vk >= 0x60 && vk <= 0x69) return static_cast<uint32_t>('0' + vk - 0x60);  // numeric pad
  struct Oem {
    int vk;
    char plain, shifted;
  };
  static constexpr Oem kOem[] = {
      {VK_SPACE, ' ', ' '}, {VK_RETURN, '\r', '\r'}, {VK_TAB, '\t', '\t'}, {VK_BACK, '\b', '\b'},
      {VK_ESCAPE, 0x1B, 0x1B}, {0x6A, '*', '*'}, {0x6B, '+', '+'}, {0x6D, '-', '-'}, {0x6E, '.', '.'},
      {0x6F, '/', '/'}, {0xBA, ':', '*'}, {0xBB, ';', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '='},
      {0xBE, '.', '>'}, {0xBF, '/', '?'}, {0xC0, '@', '`'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'},
      {0xDD, ']', '}'}, {0xDE, '^', '~'}, {0xE2, '\\', '_'},
  };
  for (auto& o : kOem)
    if (o.vk == vk) return static_cast<uint8_t>(shift ? o.shifted : o.plain);
  return 0;
}

// ---- Screen, metrics and shell state ---------------------------------------------

int Desktop::GetSystemMetrics(int index) const {
  Rect screen = ScreenRect();
  switch (index) {
    case SM_CXSCREEN:
      return screen.width();
    case SM_CYSCREEN:
      return screen.height();
    case SM_CXFULLSCREEN:
      return WorkArea().width();
    case SM_CYFULLSCREEN:
      return WorkArea().height() - GetSystemMetrics(SM_CYCAPTION);
    case SM_CMONITORS:
      return static_cast<int>(monitors_.size());
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      Rect u = monitors_.front();
      for (auto& m : monitors_)
        u = Rect{std::min(u.left, m.left), std::min(u.top, m.top), std::max(u.right, m.right),
                 std::max(u.bottom, m.bottom)};
      return index == SM_XVIRTUALSCREEN   ? u.left
             : index == SM_YVIRTUALSCREEN ? u.top
             : index == SM_CXVIRTUALSCREEN ? u.width()
                                           : u.height();
    }
    default: {
      auto it = metrics_.find(index);
      return it == metrics_.end() ? 0 : it->second;
    }
  }
}

Rect Desktop::ScreenRect() const { return monitors_.front(); }

std::vector<MonitorInfo> Desktop::Monitors() const {
  std::vector<MonitorInfo> list;
  for (size_t i = 0; i < monitors_.size(); ++i)
    list.push_back(MonitorInfo{0x10001 + i, monitors_[i], i == 0 ? WorkArea() : monitors_[i], i == 0});
  return list;
}

uintptr_t Desktop::MonitorFromWindow(Hwnd hwnd, uint32_t flags) const {
  const Window* w = Find(hwnd);
  if (!w) return flags == MONITOR_DEFAULTTONULL ? 0 : 0x10001;
  Rect r = w->show == ShowState::Minimized ? w->normal_rect : GetWindowRect(hwnd);
  auto list = Monitors();
  const MonitorInfo* best = nullptr;
  int64_t best_area = 0;
  for (auto& m : list)
    if (int64_t a = OverlapArea(m.rect, r); a > best_area) best = &m, best_area = a;
  if (best) return best->handle;
  if (flags == MONITOR_DEFAULTTONULL) return 0;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return list.front().handle;
  Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  best = &list.front();
  for (auto& m : list)
    if (Distance(m.rect, centre) < Distance(best->rect, centre)) best = &m;
  return best->handle;
}

std::optional<MonitorInfo> Desktop::GetMonitorInfo(uintptr_t monitor) const {
  for (auto& m : Monitors())
    if (m.handle == monitor) return m;
  return std::nullopt;
}

Rect Desktop::WorkArea() const {
  Rect r = monitors_.front();
  // A task bar that hides itself leaves the whole screen; a hidden task-bar
  // window still keeps its place.
  if (!has_taskbar_ || (appbar_state_ & ABS_AUTOHIDE)) return r;
  if (taskbar_edge_ == "top")
    r.top += taskbar_size_;
  else if (taskbar_edge_ == "left")
    r.left += taskbar_size_;
  else if (taskbar_edge_ == "right")
    r.right -= taskbar_size_;
  else
    r.bottom -= taskbar_size_;
  return r;
}

HRESULT Desktop::IsCompositionEnabled(bool* enabled) const {
  if (!composition_api_) return E_NOTIMPL;
  if (!Succeeded(composition_query_)) return composition_query_;
  *enabled = composition_;
  return S_OK;
}

HRESULT Desktop::EnableComposition(bool enable) {
  if (!composition_api_) return E_NOTIMPL;
  if (composition_switchable_) composition_ = enable;
  return S_OK;
}

bool Desktop::SetScreenSaverRunning(bool running) {
  if (spi_fails_) return false;
  screen_saver_running_ = running;
  return true;
}

}  // namespace platform
