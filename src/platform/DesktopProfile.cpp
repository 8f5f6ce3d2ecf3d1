// The simulated desktop as the machine profile describes it: screen and
// monitors, system metrics, composition, the windows already open and the
// task bar.
#include "platform/Desktop.h"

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
// Each entry pairs the profile key with the metric index it fills and its default; only these
// metrics are read from the profile.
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

// Gives the fallback unless the value is an array of exactly four integers, read as left, top,
// right, bottom.
Rect RectFromJson(const Json& j, Rect fallback) {
  if (!j.is_array() || j.size() != 4) return fallback;
  for (auto& v : j)
    if (!v.is_number_integer()) return fallback;
  return Rect{j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

template <typename T>
T Value(const Json& section, const char* key, T fallback) {
  // A missing key and a value of the wrong type, which makes get throw, both give the fallback, so
  // a bad entry never stops loading.
  auto it = section.find(key);
  if (it == section.end()) return fallback;
  try {
    return it->get<T>();
  } catch (const Json::exception&) {
    return fallback;
  }
}

}  // namespace

// ---- Profile -------------------------------------------------------------

void Desktop::LoadProfile(const MachineProfile& profile) {
  const Json& screen = profile.Section("screen");
  // A missing screen section or value defaults to 1920 by 1080 at 96 dots per inch.
  int width = Value(screen, "width", 1920), height = Value(screen, "height", 1080);
  dpi_ = Value(screen, "dpi", 96);
  // A monitor whose rect is missing or malformed takes the whole screen size at the origin; with
  // none listed that rectangle is the only monitor, so monitors_ is never empty afterwards and its
  // first entry is the primary.
  if (auto it = screen.find("monitors"); it != screen.end() && it->is_array())
    for (auto& m : *it) monitors_.push_back(RectFromJson(m.value("rect", Json()), Rect{0, 0, width, height}));
  if (monitors_.empty()) monitors_.push_back(Rect{0, 0, width, height});

  settings_ = std::make_unique<ProfileDesktopSettings>(profile);

  const Json& desktop = profile.Section("desktop");
  // Listed front to back; each new window goes in front, so build from the back.
  if (auto it = desktop.find("windows"); it != desktop.end() && it->is_array())
    for (auto w = it->rbegin(); w != it->rend(); ++w) CreateFromProfile(*w, 0);

  // The task bar is created after the profile's windows, so it goes in front of them.
  CreateTaskBar(profile.Section("taskbar"));
}

ProfileDesktopSettings::ProfileDesktopSettings(const MachineProfile& profile) {
  const Json& metrics = profile.Section("metrics");
  // Each metric takes the profile's value by name, or the table's default when the name is absent
  // or not a number.
  for (auto& m : kMetrics) metrics_[m.index] = Value(metrics, m.name, m.value);
  const Json& desktop = profile.Section("desktop");
  composition_ = Value(desktop, "composition", true);
  composition_api_ = Value(desktop, "composition_api", true);
  composition_switchable_ = Value(desktop, "composition_switchable", false);
}

void Desktop::CreateTaskBar(const Json& section) {
  // These fields are stored even when no task-bar window is made, because WorkArea reads them.
  has_taskbar_ = Value(section, "window", true);
  taskbar_edge_ = Value<std::string>(section, "edge", "bottom");
  taskbar_size_ = Value(section, "size", 40);
  appbar_state_ = (Value(section, "autohide", false) ? ABS_AUTOHIDE : 0) |
                  (Value(section, "topmost", true) ? ABS_ALWAYSONTOP : 0);
  if (!has_taskbar_) return;
  Rect m = monitors_.front();
  Rect r = m;
  // The bar spans one edge of the primary monitor, and any edge name other than top, left or right
  // means bottom; for 1920 by 1080 with size 40 at the bottom the rect is 0, 1040, 1920, 1080.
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
  // Children listed under the task-bar section become children of the tray window.
  if (auto it = section.find("children"); it != section.end()) tray["children"] = *it;
  CreateFromProfile(tray, 0);
}

Hwnd Desktop::CreateFromProfile(const Json& w, Hwnd parent) {
  // An entry that is not an object makes no window and gives 0.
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
  // A child always takes its parent's process; a top-level window takes pid, else what resolver_
  // gives for its process name, else UINT32_MAX.
  if (parent) {
    spec.process_id = GetWindowProcessId(parent);
  } else if (spec.process_id == 0) {
    // Windows of other programs never belong to the client's own process.
    spec.process_id = resolver_ && !process.empty() ? resolver_(process) : 0;
    if (spec.process_id == 0) spec.process_id = UINT32_MAX;
  }
  Hwnd hwnd = CreateWindow(spec);
  std::string show = Value<std::string>(w, "show", "normal");
  // The show state is applied after creation, to the new window's entry in windows_.
  if (show == "minimized") ApplyShowState(windows_[hwnd], ShowState::Minimized);
  if (show == "maximized") ApplyShowState(windows_[hwnd], ShowState::Maximized);
  if (auto it = w.find("children"); it != w.end() && it->is_array())
    for (auto c = it->rbegin(); c != it->rend(); ++c) CreateFromProfile(*c, hwnd);
  return hwnd;
}

}  // namespace platform
