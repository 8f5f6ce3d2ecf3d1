#include "platform/ChromiumWindow.h"

#include "platform/ChromiumBrowser.h"
#include "platform/ChromiumHost.h"
#include "platform/Forms.h"
#include "platform/ScreenCover.h"
#include "platform/ScreenFit.h"
#include "platform/Text.h"

namespace platform {

namespace {

using Json = nlohmann::json;

const char kCoverClass[] = "TBackGroundForm";

bool Covers(const Rect& r, const Rect& screen) {
  return r.left <= screen.left && r.top <= screen.top && r.right >= screen.right && r.bottom >= screen.bottom;
}

}  // namespace

ChromiumWindow::ChromiumWindow(ChromiumHost& host, ChromiumBrowser& page)
    : host_(host), page_(page), desktop_(host.machine().desktop()) {
  try {
    window_id_ = host_.Call("", "Browser.getWindowForTarget", {{"targetId", page_.target()}}).value("windowId", 0);
    Json size = page_.Evaluate("[screen.width, screen.height]");
    screen_width_ = size.at(0).get<int>();
    screen_height_ = size.at(1).get<int>();
  } catch (const std::exception&) {
    window_id_ = 0;  // the window stays as the browser made it
  }
  desktop_.AddObserver(this);
}

ChromiumWindow::~ChromiumWindow() { desktop_.RemoveObserver(this); }

void ChromiumWindow::Changed(Hwnd hwnd) {
  if (SameText(desktop_.GetClassName(hwnd), kCoverClass)) cover_window_ = hwnd;
  if (posted_) return;
  posted_ = true;
  host_.machine().loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    posted_ = false;
    PlacePage();
    PlaceCover();
  });
}

Rect ChromiumWindow::ToScreen(const Rect& r) const {
  Rect desk = desktop_.ScreenRect();
  if (desk.width() <= 0 || desk.height() <= 0) return r;
  auto x = [&](int v) { return static_cast<int>(static_cast<long long>(v - desk.left) * screen_width_ / desk.width()); };
  auto y = [&](int v) { return static_cast<int>(static_cast<long long>(v - desk.top) * screen_height_ / desk.height()); };
  return Rect{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

void ChromiumWindow::SetBounds(const Json& bounds) {
  host_.Send("", "Browser.setWindowBounds", {{"windowId", window_id_}, {"bounds", bounds}});
}

void ChromiumWindow::PlacePage() {
  Hwnd control = page_.ControlWindow();
  if (!window_id_ || !control || !page_.Live()) return;
  Hwnd form = desktop_.GetRoot(control);
  Rect r = desktop_.GetWindowRect(form);
  bool hidden = !desktop_.IsWindowVisible(form) || desktop_.IsIconic(form) || r.width() <= 0 || r.height() <= 0;
  // Until the form has been shown the window keeps the place the browser
  // (or the exam run's full screen) gave it; the form's first place is
  // taken as the window's.
  if (!seen_shown_) {
    if (hidden) return;
    seen_shown_ = true;
  }
  Rect real = ToScreen(r);
  std::string wanted = hidden ? "hidden"
                       : Covers(r, desktop_.ScreenRect())
                           ? "fullscreen"
                           : "normal " + std::to_string(real.left) + "," + std::to_string(real.top) + " " +
                                 std::to_string(real.width()) + "x" + std::to_string(real.height());
  bool first = placement_.empty();
  if (wanted == placement_) return;
  placement_ = wanted;
  if (first) return;
  // The bounds of a window can be set in the normal state only, and only
  // once the browser has left the state it was in.
  host_.Send("", "Browser.setWindowBounds", {{"windowId", window_id_}, {"bounds", {{"windowState", "normal"}}}},
             [this, alive = std::weak_ptr<int>(alive_), wanted, real](const Json&) {
               if (!alive.expired() && wanted == placement_) Place(wanted, real);
             });
}

void ChromiumWindow::Place(const std::string& wanted, const Rect& real) {
  if (wanted == "hidden") {
    // A window manager minimises it; without one, nothing would: it goes
    // off the screen instead.
    if (WindowManagerRunning())
      SetBounds({{"windowState", "minimized"}});
    else
      SetBounds({{"left", screen_width_ + 16}, {"top", 0}});
  } else if (wanted == "fullscreen") {
    SetBounds({{"left", 0}, {"top", 0}, {"width", screen_width_}, {"height", screen_height_}});
    host_.Send("", "Browser.setWindowBounds", {{"windowId", window_id_}, {"bounds", {{"windowState", "fullscreen"}}}},
               [&host = host_](const Json&) {
                 // Without a window manager the browser leaves the window a pixel short.
                 if (host.process_) FitWindowsToScreenWithoutWindowManager(host.process_->pid());
               });
  } else {
    SetBounds({{"left", real.left}, {"top", real.top}, {"width", real.width()}, {"height", real.height()}});
  }
}

void ChromiumWindow::PlaceCover() {
  if (!cover_window_) return;
  bool shown = desktop_.IsWindow(cover_window_) && desktop_.IsWindowVisible(cover_window_);
  Form* form = shown ? Form::FromHandle(cover_window_) : nullptr;
  if (!form) {
    if (cover_) cover_->Hide();
    return;
  }
  if (!cover_ && !(cover_ = ScreenCover::Open())) return;
  cover_->Show(ToScreen(desktop_.GetWindowRect(cover_window_)), form->color());
}

}  // namespace platform
