#pragma once
// The candidate's Chromium window following the client's windows on the
// simulated desktop, for a person's screen:
//
// - The window of the main page takes the place, size and visibility of
//   the form that holds the page: full screen while the form covers the
//   desktop's screen, a normal window at the form's place (scaled from the
//   desktop's screen to the real one) otherwise, and minimised and moved
//   off the screen while the form is hidden, minimised or has no area.
// - The client's desktop cover (a visible "TBackGroundForm") is a real
//   window of its colour at its place, below every other window
//   (ScreenCover).
//
// Changes are followed once the desktop's work is done (a command that
// sizes and moves the form in steps makes one change). The window's
// requests are sent without waiting: a command that moves the form is
// itself a request of the page, which cannot be waited on meanwhile.
//
// Owned by the main page; user-interface thread only.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Desktop.h"

namespace platform {

class ChromiumBrowser;
class ChromiumHost;
class ScreenCover;

class ChromiumWindow : public DesktopObserver {
 public:
  // Asks for the page's window and the screen's size (a call that waits:
  // never while a request is being answered).
  ChromiumWindow(ChromiumHost& host, ChromiumBrowser& page);
  ~ChromiumWindow() override;
  ChromiumWindow(const ChromiumWindow&) = delete;
  ChromiumWindow& operator=(const ChromiumWindow&) = delete;

  void OnWindowShown(Hwnd hwnd) override { Changed(hwnd); }
  void OnWindowHidden(Hwnd hwnd) override { Changed(hwnd); }
  void OnWindowPainted(Hwnd hwnd) override { Changed(hwnd); }
  void OnWindowMoved(Hwnd hwnd) override { Changed(hwnd); }

 private:
  void Changed(Hwnd hwnd);
  void PlacePage();
  // Sends the window to its place once it is in the normal state.
  void Place(const std::string& wanted, const Rect& real);
  void PlaceCover();
  Rect ToScreen(const Rect& r) const;
  void SetBounds(const nlohmann::json& bounds);

  ChromiumHost& host_;
  ChromiumBrowser& page_;
  Desktop& desktop_;
  int window_id_ = 0;
  int screen_width_ = 0, screen_height_ = 0;  // the real screen
  Hwnd cover_window_ = 0;  // the desktop cover, once it has been seen
  std::unique_ptr<ScreenCover> cover_;
  // The window's last place: "fullscreen", "hidden" or "normal L,T WxH".
  std::string placement_;
  bool posted_ = false;
  bool seen_shown_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted tasks check it
};

}  // namespace platform
