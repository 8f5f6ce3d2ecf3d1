#pragma once
// The simulated Windows desktop: top-level and child windows with their
// classes, titles, owners, processes, show states, rectangles and z-order;
// window procedures and the messages sent and posted to them; the keyboard
// state and synthetic input; system metrics, monitors and the work area; the
// task bar's app-bar state; desktop composition; the screen-saver flag.
//
// The calls keep the names and the observable behaviour of the desktop the
// client was written for (class names compare without regard to case,
// ShowWindow returns the previous visibility, SetWindowPos with
// HWND_TOPMOST moves a window into the topmost band, WM_CLOSE destroys a
// window unless its procedure says otherwise, key-downs that nobody handled
// become WM_CHAR). The windows of other programs (the task bar, the desktop
// window "Progman", Office, dialogs) come from the machine profile or are
// created by stand-ins and tests; the client's own windows are created by
// the forms (platform/Forms.h). Profile sections:
//
//   "screen":   {"width": 1920, "height": 1080, "dpi": 96,
//                "monitors": [{"rect": [l, t, r, b]}, ...]}   (first = primary)
//   "metrics":  {"SM_CYCAPTION": 23, ...}    (by name; DesktopSettings.h)
//   "taskbar":  {"window": true, "edge": "bottom", "size": 40,
//                "autohide": false, "topmost": true, "children": [...]}
//   "desktop":  {"composition": true, "composition_api": true,
//                "composition_switchable": false,
//                "windows": [WINDOW, ...]}                     (front to back)
//   WINDOW:     {"class": C, "title": T, "process": "explorer.exe",
//                "rect": [l, t, r, b], "visible": true, "topmost": false,
//                "show": "normal|minimized|maximized", "icon": N,
//                "children": [WINDOW, ...]}
//
// Ownership: the desktop owns its window records; an object behind a window
// (a form) registers itself with SetWindowObject and stays owned by its
// creator. Destroying a window destroys its children and the windows it owns.
//
// Thread: user-interface thread only. Window procedures run on it, inside
// SendMessage or when the message loop dispatches a posted message.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopSettings.h"
#include "platform/Hresult.h"
#include "platform/MachineProfile.h"
#include "platform/MessageLoop.h"

namespace platform {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};

// Window styles (GWL_STYLE) and extended styles (GWL_EXSTYLE).
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// SetWindowPos: the window to insert after, and flags.
constexpr Hwnd HWND_TOP = 0;
constexpr Hwnd HWND_BOTTOM = 1;
constexpr Hwnd HWND_TOPMOST = static_cast<Hwnd>(-1);
constexpr Hwnd HWND_NOTOPMOST = static_cast<Hwnd>(-2);
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;

// What a WM_WINDOWPOSCHANGING handler receives through lparam and may change.
struct WindowPos {
  Hwnd hwnd = 0;
  Hwnd insert_after = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint32_t flags = 0;
};

// System commands (WM_SYSCOMMAND wparam, low four bits ignored).
constexpr uintptr_t SC_SIZE = 0xF000;
constexpr uintptr_t SC_MOVE = 0xF010;
constexpr uintptr_t SC_MINIMIZE = 0xF020;
constexpr uintptr_t SC_MAXIMIZE = 0xF030;
constexpr uintptr_t SC_CLOSE = 0xF060;
constexpr uintptr_t SC_RESTORE = 0xF120;

// Virtual keys.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;  // Alt
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F10 = 0x79;
constexpr int VK_F12 = 0x7B;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_PROCESSKEY = 0xE5;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;  // also SM_CXFIXEDFRAME
constexpr int SM_CYDLGFRAME = 8;  // also SM_CYFIXEDFRAME
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;  // also SM_CXSIZEFRAME
constexpr int SM_CYFRAME = 33;  // also SM_CYSIZEFRAME
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXPADDEDBORDER = 92;

// App-bar state bits of the task bar.
constexpr uint32_t ABS_AUTOHIDE = 0x1;
constexpr uint32_t ABS_ALWAYSONTOP = 0x2;

// MonitorFromWindow fallbacks.
constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;

// System colours.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_BTNFACE = 15;

// Standard cursors.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_WAIT = 32514;  // the hourglass

// Key-state bits of GetKeyState.
constexpr int16_t KEY_DOWN = static_cast<int16_t>(0x8000);
constexpr int16_t KEY_TOGGLED = 0x0001;

enum class ShowState { Normal, Minimized, Maximized };

// A window procedure: returns the message's result. Procedures that do not
// handle a message pass it to Desktop::DefWindowProc.
using WindowProc = std::function<intptr_t(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam)>;

// An object of the program that lives behind a window (a form); the console
// host and the forms find it again from the handle.
class WindowObject {
 public:
  virtual ~WindowObject() = default;
};

// What CreateWindow needs. A top-level window's rectangle is in screen
// coordinates, a child's in its parent's client coordinates.
struct WindowSpec {
  std::string class_name;
  std::string title;
  uint32_t style = WS_OVERLAPPED;  // WS_VISIBLE shows it at once
  uint32_t ex_style = 0;           // WS_EX_TOPMOST puts it in the topmost band
  Rect rect;
  Hwnd owner = 0;   // top-level windows only
  Hwnd parent = 0;  // makes a child window
  uint32_t process_id = 0;  // 0: the client's own process
  uintptr_t class_icon = 0;
  WindowProc proc;  // empty: DefWindowProc
  WindowObject* object = nullptr;
};

struct MonitorInfo {
  uintptr_t handle = 0;
  Rect rect;
  Rect work;
  bool primary = false;
};

// Told about the client's own top-level windows as they change, and about
// those of its windows that another program's window hosts (the client's
// window placed into the desktop's window stands on its own as well).
class DesktopObserver {
 public:
  virtual ~DesktopObserver() = default;
  virtual void OnWindowShown(Hwnd) {}
  virtual void OnWindowHidden(Hwnd) {}
  // The window was painted on request (UpdateWindow).
  virtual void OnWindowPainted(Hwnd) {}
  // The window's rectangle or show state changed.
  virtual void OnWindowMoved(Hwnd) {}
  virtual void OnWindowDestroyed(Hwnd) {}
};

class Desktop {
 public:
  // Gives the identifier of a simulated process for a profile window's
  // "process" name (the machine wires it to its process list).
  using ProcessResolver = std::function<uint32_t(const std::string& exe_name)>;

  Desktop(MessageLoop& loop, const MachineProfile& profile, ProcessResolver resolver = {});
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The client's own process identifier (its windows' process).
  uint32_t OwnProcessId() const { return own_pid_; }

  // ---- Windows --------------------------------------------------------
  Hwnd CreateWindow(const WindowSpec& spec);
  // Sends WM_DESTROY to the window, its children and the windows it owns,
  // kills their timers and forgets them. False for an unknown handle.
  bool DestroyWindow(Hwnd hwnd);
  // Destroys every top-level window of a process (the process ended).
  void DestroyProcessWindows(uint32_t process_id);
  bool IsWindow(Hwnd hwnd) const;

  std::string GetClassName(Hwnd hwnd) const;
  std::string GetWindowText(Hwnd hwnd) const;
  bool SetWindowText(Hwnd hwnd, const std::string& text);
  Hwnd GetOwner(Hwnd hwnd) const;
  Hwnd GetParent(Hwnd hwnd) const;
  // Makes the window a child of `parent` (0: a top-level window again),
  // filling nothing and moving nothing: its rectangle is then read in the new
  // parent's client coordinates. Returns the previous parent; 0 (and no
  // change) for an unknown window or parent, or a parent inside the window.
  Hwnd SetParent(Hwnd hwnd, Hwnd parent);
  // The top-level window a window belongs to (itself when top-level).
  Hwnd GetRoot(Hwnd hwnd) const;
  uint32_t GetWindowProcessId(Hwnd hwnd) const;
  uint32_t GetStyle(Hwnd hwnd) const;  // includes WS_VISIBLE and WS_DISABLED
  void SetStyle(Hwnd hwnd, uint32_t style);
  uint32_t GetExStyle(Hwnd hwnd) const;  // includes WS_EX_TOPMOST
  void SetExStyle(Hwnd hwnd, uint32_t ex_style);
  uintptr_t GetClassIcon(Hwnd hwnd) const;
  WindowObject* GetWindowObject(Hwnd hwnd) const;
  void SetWindowObject(Hwnd hwnd, WindowObject* object);
  // Replaces the procedure (subclassing) and returns the previous one.
  WindowProc SetWindowProc(Hwnd hwnd, WindowProc proc);

  // Visible when the window and all its parents are.
  bool IsWindowVisible(Hwnd hwnd) const;
  bool IsWindowEnabled(Hwnd hwnd) const;
  // Returns whether the window was disabled before.
  bool EnableWindow(Hwnd hwnd, bool enable);
  bool IsIconic(Hwnd hwnd) const { return GetShowState(hwnd) == ShowState::Minimized; }
  bool IsZoomed(Hwnd hwnd) const { return GetShowState(hwnd) == ShowState::Maximized; }
  ShowState GetShowState(Hwnd hwnd) const;
  bool IsTopmost(Hwnd hwnd) const;

  // Screen coordinates.
  Rect GetWindowRect(Hwnd hwnd) const;
  // {0, 0, client width, client height}.
  Rect GetClientRect(Hwnd hwnd) const;
  Point ClientToScreen(Hwnd hwnd, Point p) const;
  // The frame around the client area that a style gives: left, top (with
  // the caption), right and bottom thickness.
  Rect FrameInsets(uint32_t style, uint32_t ex_style) const;

  // ---- Placement and z-order -------------------------------------------
  // Applies a show command; returns whether the window was visible before.
  bool ShowWindow(Hwnd hwnd, int cmd);
  // Moves, sizes, re-orders, shows or hides. The window's procedure sees
  // WM_WINDOWPOSCHANGING first and may change the WindowPos.
  bool SetWindowPos(Hwnd hwnd, Hwnd insert_after, int x, int y, int cx, int cy, uint32_t flags);
  bool MoveWindow(Hwnd hwnd, int x, int y, int width, int height);
  bool BringWindowToTop(Hwnd hwnd);

  // Top-level windows, front to back (the topmost band first).
  std::vector<Hwnd> TopLevelWindows() const;
  // Direct children, front to back.
  std::vector<Hwnd> Children(Hwnd parent) const;
  // Calls `fn` for each top-level window in z-order until it returns false.
  void EnumWindows(const std::function<bool(Hwnd)>& fn) const;
  // Calls `fn` for every descendant, depth first, until it returns false.
  void EnumChildWindows(Hwnd parent, const std::function<bool(Hwnd)>& fn) const;
  // The first top-level window in z-order with that class and title; an
  // absent value matches anything. Class and title compare without regard
  // to case.
  Hwnd FindWindow(const std::optional<std::string>& class_name,
                  const std::optional<std::string>& title = std::nullopt) const;
  // The first direct child of `parent` after `after` (0: from the first).
  Hwnd FindWindowEx(Hwnd parent, Hwnd after, const std::optional<std::string>& class_name,
                    const std::optional<std::string>& title = std::nullopt) const;

  // ---- Activation and focus --------------------------------------------
  Hwnd GetForegroundWindow() const { return foreground_; }
  // Activates a visible top-level window (the root of `hwnd`) and brings it
  // to the front of its band; the keyboard focus returns to the window that
  // last had it inside. The program's own calls are always honoured.
  bool SetForegroundWindow(Hwnd hwnd);
  // A switch the user asks for (Alt+Tab, a click on the task bar): refused
  // while the task-switch guard blocks switching to another program.
  bool UserSwitchTo(Hwnd hwnd);
  // Asked before every user switch; the machine wires the task-switch library.
  void SetSwitchGuard(std::function<bool()> blocked) { switch_blocked_ = std::move(blocked); }
  Hwnd GetFocus() const { return focus_; }
  // Sends WM_KILLFOCUS and WM_SETFOCUS; returns the window that had it.
  Hwnd SetFocus(Hwnd hwnd);

  // ---- Messages ---------------------------------------------------------
  // Queues a message for the window; false for an unknown window. A message
  // to window 0 reaches the hooks only.
  bool PostMessage(Hwnd hwnd, uint32_t msg, uintptr_t wparam = 0, intptr_t lparam = 0);
  // Calls the window's procedure at once; 0 for an unknown window.
  intptr_t SendMessage(Hwnd hwnd, uint32_t msg, uintptr_t wparam = 0, intptr_t lparam = 0);
  // The default handling: WM_CLOSE destroys, WM_SYSCOMMAND minimises,
  // maximises, restores or closes, Alt+F4 asks the top-level window to close.
  intptr_t DefWindowProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  // The loop's dispatcher: input to a disabled window is dropped, a mouse
  // click activates and focuses, an unhandled key-down is translated into
  // WM_CHAR (queued next), then the procedure runs.
  void Dispatch(const Message& msg);
  // Sends WM_PAINT and tells the observers (a repaint on request).
  void UpdateWindow(Hwnd hwnd);

  // Window timers (WM_TIMER with the id as wparam). False for an unknown window.
  bool SetTimer(Hwnd hwnd, uintptr_t id, uint32_t interval_ms);
  bool KillTimer(Hwnd hwnd, uintptr_t id);

  // ---- Keyboard and mouse ------------------------------------------------
  // KEY_DOWN and KEY_TOGGLED bits. The left and right Shift, Ctrl and Alt
  // keys also set their common key. GetKeyState gives the state as of the
  // input message being handled (it follows the key messages as the loop
  // takes them); GetAsyncKeyState the state of the keyboard now.
  int16_t GetKeyState(int vk) const;
  int16_t GetAsyncKeyState(int vk) const;
  // Synthetic input: the key's state changes and WM_KEYDOWN / WM_KEYUP
  // (WM_SYSKEYDOWN / WM_SYSKEYUP with Alt, and for F10) is posted to the
  // focus window, or to the foreground window when nothing has the focus.
  // Alt+Tab switches to the next program's window unless switching is blocked.
  void KeyDown(int vk);
  void KeyUp(int vk);
  void PressKey(int vk) {
    KeyDown(vk);
    KeyUp(vk);
  }
  // Posts WM_CHAR with the code to the focus window.
  void TypeChar(uint32_t code);
  // Sets a toggle (Caps Lock) without a key press.
  void SetKeyToggled(int vk, bool on);
  // Posts a left-button down and up at a client point of the window.
  void Click(Hwnd hwnd, Point client);
  // The character a key-down makes with the current Shift and Caps Lock
  // state on the Japanese keyboard; 0 when it makes none.
  uint32_t CharForKey(int vk) const;

  // ---- Screen, metrics and shell state ----------------------------------
  int GetSystemMetrics(int index) const;
  // The system's colours (COLOR_BTNFACE, ...) of the standard scheme.
  static uint32_t GetSysColor(int index);
  // Pixels per inch of the screen.
  int ScreenDpi() const { return dpi_; }
  Rect ScreenRect() const;  // the primary monitor
  std::vector<MonitorInfo> Monitors() const;
  // 0 with MONITOR_DEFAULTTONULL and no overlap.
  uintptr_t MonitorFromWindow(Hwnd hwnd, uint32_t flags) const;
  std::optional<MonitorInfo> GetMonitorInfo(uintptr_t monitor) const;
  // The primary monitor less the task bar, unless the task bar hides itself.
  Rect WorkArea() const;

  uint32_t AppBarState() const { return appbar_state_; }
  void SetAppBarState(uint32_t state) { appbar_state_ = state & (ABS_AUTOHIDE | ABS_ALWAYSONTOP); }

  // Composition, as the settings answer (DesktopSettings.h).
  bool CompositionApiAvailable() const { return settings_->CompositionApiAvailable(); }
  HRESULT IsCompositionEnabled(bool* enabled) const { return settings_->IsCompositionEnabled(enabled); }
  HRESULT EnableComposition(bool enable) { return settings_->EnableComposition(enable); }

  // The cursor the program shows over all its windows (IDC_ARROW at start).
  int ProgramCursor() const { return program_cursor_; }
  void SetProgramCursor(int cursor) { program_cursor_ = cursor; }

  // The "screen saver is running" system parameter; false when the call fails.
  bool SetScreenSaverRunning(bool running) { return settings_->SetScreenSaverRunning(running); }
  bool ScreenSaverRunning() const { return settings_->ScreenSaverRunning(); }

  // The settings behind the metrics, composition and screen-saver calls.
  DesktopSettings& settings() { return *settings_; }
  // Puts `wrap(current settings)` in their place: a test's wrapper that
  // forwards to them.
  using SettingsWrap = std::function<std::unique_ptr<DesktopSettings>(std::unique_ptr<DesktopSettings>)>;
  void WrapSettings(const SettingsWrap& wrap) { settings_ = wrap(std::move(settings_)); }

  void AddObserver(DesktopObserver* o) { observers_.push_back(o); }
  void RemoveObserver(DesktopObserver* o) { std::erase(observers_, o); }

 private:
  struct Window {
    Hwnd hwnd = 0;
    std::string class_name;
    std::string title;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    Rect rect;  // screen (top-level) or parent-client (child) coordinates
    Hwnd owner = 0;
    Hwnd parent = 0;
    uint32_t process_id = 0;
    bool visible = false;
    bool enabled = true;
    ShowState show = ShowState::Normal;
    Rect normal_rect;  // the rectangle to restore to
    uintptr_t class_icon = 0;
    WindowProc proc;
    WindowObject* object = nullptr;
    std::vector<Hwnd> children;  // front to back
    Hwnd last_focus = 0;         // top-level: the descendant that had the focus
  };

  Window* Find(Hwnd hwnd);
  const Window* Find(Hwnd hwnd) const;
  intptr_t CallProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void LoadProfile(const MachineProfile& profile);
  Hwnd CreateFromProfile(const nlohmann::json& w, Hwnd parent);
  void CreateTaskBar(const nlohmann::json& section);
  // Places a top-level window in z-order: at the front of its band, at the
  // bottom, or right behind another window.
  void PlaceInZOrder(Hwnd hwnd, Hwnd insert_after);
  void SetVisible(Window& w, bool visible);
  void ApplyShowState(Window& w, ShowState state);
  void Activate(Hwnd root);
  // Returns false when no window takes the key.
  bool PostKey(int vk, bool down);
  void TrackInput(const Message& msg);
  void SwitchToNextApplication();
  // A window of the client's own that the observers are told about: a
  // top-level one, or one hosted by a window of another program.
  bool IsOwnTopLevel(const Window& w) const;
  template <typename Fn>
  void Notify(Fn fn);

  MessageLoop& loop_;
  ProcessResolver resolver_;
  uint32_t own_pid_;
  std::map<Hwnd, Window> windows_;
  std::vector<Hwnd> zorder_;  // top-level windows, front to back
  Hwnd next_hwnd_ = 0x10010;
  Hwnd foreground_ = 0;
  Hwnd focus_ = 0;
  std::function<bool()> switch_blocked_;

  std::map<int, int16_t> keys_;         // vk → KEY_DOWN | KEY_TOGGLED, now
  std::map<int, int16_t> queue_keys_;   // the same as of the message being handled
  std::unique_ptr<DesktopSettings> settings_;
  int dpi_ = 96;
  std::vector<Rect> monitors_;
  std::string taskbar_edge_ = "bottom";
  int taskbar_size_ = 40;
  bool has_taskbar_ = true;
  uint32_t appbar_state_ = ABS_ALWAYSONTOP;
  int program_cursor_ = IDC_ARROW;
  std::vector<DesktopObserver*> observers_;
};

}  // namespace platform
