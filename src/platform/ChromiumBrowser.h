#pragma once
// One page of the Chromium page host: a page target of the host's browser,
// attached as a session of its own, behind the Browser interface.
//
// - Requests of the page for "http://cbt/" are paused by the browser and
//   answered here through UrlMon (the registered namespace handler), one
//   request each, with the body and a content type from the path's
//   extension, or failed when the handler gives no data.
// - ExecScript tells the observers of the script and evaluates it in the
//   page. Outside requests it waits for the result and raises ScriptError
//   on an exception; while a request is being answered the page may be
//   blocked, so the script is sent without waiting and a failure goes to
//   the host's script-error reporter.
// - Navigation is asynchronous: observers hear OnNavigate at once and
//   OnDocumentComplete when the page's load event has fired.
// - Keys and right clicks reach the input filter first (ChromiumInput.h);
//   what reaches the page's window is dispatched back into the page.
// - The view object captures the page at the bitmap's size (the page draws
//   no frame of its own, so the bounds add nothing); the body's overflow
//   style is applied to the page before each capture. While a request is
//   being answered the page may be blocked and cannot draw: the capture is
//   then the last frame the page showed (the browser sends each new frame).
//
// Owned by its browser control; the host must outlive it. When the host goes
// first, or the page's process ends, the page answers nothing: scripts
// raise, captures fail. Thread:
// user-interface thread only.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/Browser.h"
#include "platform/ChromiumInput.h"
#include "platform/ChromiumOverlay.h"
#include "platform/ChromiumWindow.h"

namespace platform {

class ChromiumHost;

class ChromiumBrowser : public Browser {
 public:
  ~ChromiumBrowser() override;

  void Navigate(const std::string& url) override;
  HtmlDocument* Document() override;
  std::string LocationUrl() const override { return location_; }
  FetchResult Request(const std::string& url, const BindInfo& bind_info) override;
  // The page handles its own keys when they reach its window, so the
  // control takes none here (S_FALSE).
  HRESULT TranslateAccelerator(const Message& msg) override;

  // Evaluates an expression and gives its value (JSON); raises ScriptError
  // on an exception or when the page does not answer in time. Never call it
  // while a request is being answered.
  nlohmann::json Evaluate(const std::string& expression);
  // The protocol session of this page (for a driver acting as the keyboard).
  const std::string& session() const { return session_; }
  // The page target (also its main frame's identifier).
  const std::string& target() const { return target_; }
  // False once the host has gone or the page's process has ended.
  bool Live() const { return host_ && !detached_ && !session_.empty(); }
  // Draws the client's other forms over this page (the page in front of
  // the candidate).
  void ShowForms();
  // Makes the page's window follow the form that holds it, and shows the
  // client's desktop cover behind it (ChromiumWindow.h).
  void FollowDesktop();
  // Raises the page's own window in front of the browser's other windows
  // (without waiting; nothing for a page without a window of its own).
  void BringToFront();
  // Loads completed so far.
  int loads() const { return loads_; }
  // The size of the last frame the page showed (0 x 0 before the first).
  int frame_width() const { return frame_width_; }
  int frame_height() const { return frame_height_; }

 protected:
  void OnPageInput(const Message& msg) override;

 private:
  friend class ChromiumHost;
  class Page;
  // Without a session: a page whose window is still to come (Adopt).
  ChromiumBrowser(ChromiumHost& host, std::string target, std::string session);
  // Sets the page's session up: its events, the input script, the requests
  // it makes, its frames.
  void Begin();
  // The window the host made for this page has come: the page is set up,
  // placed, and goes where it was sent meanwhile.
  void Adopt(const std::string& target, const std::string& session);

  void OnEvent(const std::string& method, const nlohmann::json& params);
  void HostGone();
  void Serve(const nlohmann::json& params);
  // True (and the page sent back) when an exam run's page went outside the
  // exam's host.
  bool Refused(const nlohmann::json& frame);
  void OnReport(const std::string& payload);
  void RunScript(const std::string& text, const std::string& language);
  HRESULT Capture(Bitmap& target);
  // A headless page takes the size of its control (when it navigates and
  // loads: a blocked page could not follow a size change anyway).
  void FollowControlSize();
  // A page in a window of its own: the window takes the place and size of
  // its control's top-level window (without waiting for the browser).
  void PlaceWindow();
  // The person closed the page's own window: its form closes too.
  void CloseOwnForm();
  void SetViewport(int width, int height);
  // Sends, or calls when nothing may be blocked; errors of a call are left
  // to the caller.
  void SendOrCall(const std::string& method, const nlohmann::json& params);
  // Input back into the page: announced to the page script, then sent.
  void Dispatch(const Replay& replay);
  void DispatchHeldKey();

  ChromiumHost* host_;
  std::string target_;
  std::string session_;
  std::unique_ptr<Page> page_;
  std::unique_ptr<ChromiumOverlay> overlay_;
  std::unique_ptr<ChromiumWindow> window_;
  std::string location_;
  std::map<int, KeyNames> key_names_;  // by virtual-key code, as last reported
  std::optional<Replay> held_key_;     // a key-down waiting for its character
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  int viewport_width_ = 0;
  int viewport_height_ = 0;
  int loads_ = 0;
  bool detached_ = false;
  bool own_window_ = false;  // a window of its own on the person's screen
  bool navigation_waits_ = false;  // sent somewhere before its window came
  std::string last_frame_;  // the last frame the page showed (PNG, base64)
  int frame_width_ = 0;
  int frame_height_ = 0;
};

}  // namespace platform
