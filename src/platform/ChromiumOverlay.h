#pragma once
// The client's own forms (message box, wait window, application list, ...)
// on the real screen when the pages are shown in a Chromium window.
//
// The client keeps one real window, the page's. Its other forms live on the
// simulated desktop; this overlay draws each visible one into the page, at
// its desktop place (kept inside the view), above everything the page
// draws, from the same description the console host gives its driver.
// Drawing happens in an isolated script world of the page (its own
// globals, a closed shadow root for its elements and styles), set up again
// for every new document, so the exam's scripts and styles neither see nor
// disturb it. A modal form covers the page with a pane that takes the
// mouse, so the page beneath cannot be used until the form closes.
//
// Input goes back as desktop input: a click on a drawn button clicks that
// control of the form (as the console host's click lines do); while the
// keyboard focus is in one of the forms, the page's key reports are pressed
// on the desktop instead of going to the page (Enter, Escape, Tab reach the
// form's controls).
//
// Owned by the page it draws in; user-interface thread only.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Desktop.h"
#include "platform/MessageLoop.h"

namespace platform {

class ChromiumBrowser;
class ChromiumHost;

class ChromiumOverlay : public DesktopObserver {
 public:
  ChromiumOverlay(ChromiumHost& host, ChromiumBrowser& page);
  ~ChromiumOverlay() override;
  ChromiumOverlay(const ChromiumOverlay&) = delete;
  ChromiumOverlay& operator=(const ChromiumOverlay&) = delete;

  // The script world's name and the binding its clicks are reported by.
  static const char kWorld[];
  static const char kBinding[];

  // Events of the page's session (contexts, binding calls).
  void OnEvent(const std::string& method, const nlohmann::json& params);
  // True while the keyboard focus is in one of the drawn forms: the page's
  // keys are then the form's.
  bool TakesKeys() const;
  // Presses a key the page reported (its "keydown" / "keyup") on the
  // desktop when the forms take the keys; false when the page keeps it.
  bool TakeKey(const nlohmann::json& report);
  // The description drawn now: the visible forms, back to front.
  nlohmann::ordered_json Forms() const;

  void OnWindowShown(Hwnd) override { Refresh(); }
  void OnWindowHidden(Hwnd) override { Refresh(); }
  void OnWindowPainted(Hwnd) override { Refresh(); }
  void OnWindowDestroyed(Hwnd) override { Refresh(); }

 private:
  // Draws the forms again when they differ from what was drawn.
  void Refresh();
  void Draw();
  void OnClick(const std::string& payload);

  ChromiumHost& host_;
  ChromiumBrowser& page_;
  Desktop& desktop_;
  int context_ = 0;       // the world of the current document (0: none yet)
  std::string drawn_;     // the description last sent to it
  MessageLoop::TimerId timer_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted tasks check it
};

}  // namespace platform
