// Screen, monitors, system metrics, work area and the shell state the
// simulated desktop reports.
#include "platform/Desktop.h"

#include <algorithm>

namespace platform {

namespace {

// Distance from a point to a rectangle (0 inside).
int64_t Distance(const Rect& r, Point p) {
  // Squared distance with right and bottom exclusive, so a point at x equal to right is 1 outside;
  // it is only compared, so no root is taken.
  int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Rectangles that merely touch or do not meet give 0.
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

// ---- Screen, metrics and shell state ---------------------------------------------

int Desktop::GetSystemMetrics(int index) const {
  // Screen sizes come from the primary monitor only; the virtual-screen values come from the union
  // of all monitors.
  Rect screen = ScreenRect();
  switch (index) {
    case SM_CXSCREEN:
      return screen.width();
    case SM_CYSCREEN:
      return screen.height();
    case SM_CXFULLSCREEN:
      return WorkArea().width();
    case SM_CYFULLSCREEN:
      // The work area less one caption: 1080 high with a bottom bar of 40 and a caption of 23
      // gives 1017.
      return WorkArea().height() - GetSystemMetrics(SM_CYCAPTION);
    case SM_CMONITORS:
      return static_cast<int>(monitors_.size());
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      // Monitors at 0, 0, 1920, 1080 and 1920, 0, 3200, 1024 give x 0, y 0, width 3200 and height
      // 1080.
      Rect u = monitors_.front();
      for (auto& m : monitors_)
        u = Rect{std::min(u.left, m.left), std::min(u.top, m.top), std::max(u.right, m.right),
                 std::max(u.bottom, m.bottom)};
      return index == SM_XVIRTUALSCREEN   ? u.left
             : index == SM_YVIRTUALSCREEN ? u.top
             : index == SM_CXVIRTUALSCREEN ? u.width()
                                           : u.height();
    }
    default:
      // Every other index goes to the settings, which give 0 for one they do not hold.
      return settings_->Metric(index);
  }
}

uint32_t Desktop::GetSysColor(int index) {
  switch (index) {
    case COLOR_BTNFACE:
      return 0x00F0F0F0;  // RGB(240, 240, 240)
    case COLOR_WINDOW:
      return 0x00FFFFFF;
    default:
      return 0;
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
  // An unknown window counts as on the primary unless the flag asks for null.
  if (!w) return flags == MONITOR_DEFAULTTONULL ? 0 : 0x10001;
  // A minimized window is placed by its restored rectangle.
  Rect r = w->show == ShowState::Minimized ? w->normal_rect : GetWindowRect(hwnd);
  auto list = Monitors();
  const MonitorInfo* best = nullptr;
  int64_t best_area = 0;
  for (auto& m : list)
    if (int64_t a = OverlapArea(m.rect, r); a > best_area) best = &m, best_area = a;
  if (best) return best->handle;
  if (flags == MONITOR_DEFAULTTONULL) return 0;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return list.front().handle;
  // With no overlap the monitor nearest the window's centre wins, the primary on a tie.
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
  // Edge names other than top, left or right shrink the bottom, as CreateTaskBar places the bar.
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

}  // namespace platform
