#pragma once
// The embedded browser control. The client navigates it, is told when a
// document is complete, reaches the current document, runs script in the
// document's window with the language "JavaScript" (synchronously; failures
// raise ScriptError), sets the body's overflow style, has the document draw
// itself into a bitmap through its view object, and offers key messages to
// the control's accelerator translation. Every request of the page goes
// through UrlMon, so the namespace handler answers "http://cbt/".
//
// Window structure: once attached to a control window on the desktop, the
// browser keeps a child "Shell DocObject View" filling the control and below
// it "Internet Explorer_Server", which receives the page's input (keys,
// characters, clicks) when the message loop dispatches it.
//
// HeadlessBrowser is the in-process host: no layout or script engine; pages
// are fetched through UrlMon, "about:" URLs give an empty document, every
// script is recorded in order, input reaching the page is recorded, a
// capture is a plain page-coloured bitmap (with scroll-bar strips unless the
// body's overflow is hidden). A test's browser derives from it and overrides
// the page's behaviour (a failing script, a document without its view
// object, another page colour). Observers (the console host) see
// navigations, scripts, completed documents and page input as they happen.
//
// Thread: user-interface thread only.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/UrlMon.h"

namespace platform {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BrowserObserver {
 public:
  virtual ~BrowserObserver() = default;
  virtual void OnNavigate(const std::string& url) = 0;
  virtual void OnScript(const std::string& text) = 0;
  virtual void OnDocumentComplete(const std::string& url) = 0;
  // A key, character or click that reached the page's window.
  virtual void OnPageInput(const Message&) {}
  // The browser is being destroyed; it is not to be used any more.
  virtual void OnBrowserGone() {}
};

// The document's window: where script runs.
class HtmlWindow {
 public:
  virtual ~HtmlWindow() = default;
  // Raises ScriptError when the language is not "JavaScript" or the script fails.
  virtual void ExecScript(const std::string& text, const std::string& language) = 0;
};

// The document's rendering, as the view-object interface offers it.
class ViewObject {
 public:
  virtual ~ViewObject() = default;
  // Draws the content into `target`, the document's bounds being `bounds`
  // in the bitmap's coordinates (they may reach outside it). S_OK or an error.
  virtual HRESULT Draw(Bitmap& target, const Rect& bounds) = 0;
};

// The style of the document's body (the values as the page would read them).
struct BodyStyle {
  std::string overflow_x;
  std::string overflow_y;
};

class HtmlDocument {
 public:
  virtual ~HtmlDocument() = default;
  virtual std::string Url() const = 0;
  virtual HtmlWindow& ParentWindow() = 0;
  virtual BodyStyle& BodyStyleRef() = 0;
  // Null when the document does not offer a view object.
  virtual ViewObject* QueryViewObject() = 0;
};

class Browser {
 public:
  virtual ~Browser();
  virtual void Navigate(const std::string& url) = 0;
  // The current document (the control's "Document" property); null until a
  // navigation delivered one.
  virtual HtmlDocument* Document() = 0;
  bool HasDocument() { return Document() != nullptr; }
  virtual std::string LocationUrl() const = 0;
  // Runs script in the current document's window; raises ScriptError when
  // there is no document or the script fails.
  void ExecScript(const std::string& text, const std::string& language);
  // A request of the page (resources, command calls).
  virtual FetchResult Request(const std::string& url, const BindInfo& bind_info) = 0;
  // The in-place object's accelerator translation: S_OK when the control
  // takes the key message, S_FALSE when it leaves it.
  virtual HRESULT TranslateAccelerator(const Message& msg) = 0;

  // Makes the window structure below `control` (a window of the desktop)
  // and sizes it to the control's client area; Layout follows later size
  // changes. Detach destroys the structure.
  void Attach(Desktop& desktop, Hwnd control);
  void Detach();
  void Layout();
  Hwnd ControlWindow() const { return control_; }
  Hwnd DocObjectView() const { return view_; }
  Hwnd ServerWindow() const { return server_; }

  void AddObserver(BrowserObserver* o) { observers_.push_back(o); }
  void RemoveObserver(BrowserObserver* o) { std::erase(observers_, o); }

 protected:
  // The page's window procedure: keys, characters and clicks reach the page.
  virtual void OnPageInput(const Message& msg);
  Desktop* desktop() const { return desktop_; }
  std::vector<BrowserObserver*> observers_;

 private:
  Desktop* desktop_ = nullptr;
  Hwnd control_ = 0;
  Hwnd view_ = 0;
  Hwnd server_ = 0;
};

class HeadlessBrowser : public Browser {
 public:
  explicit HeadlessBrowser(UrlMon& urlmon);
  ~HeadlessBrowser() override;

  void Navigate(const std::string& url) override;
  HtmlDocument* Document() override;
  std::string LocationUrl() const override { return location_; }
  FetchResult Request(const std::string& url, const BindInfo& bind_info) override;
  // Takes F5 (reloads), Tab, Delete and keys with Ctrl held; leaves the rest.
  HRESULT TranslateAccelerator(const Message& msg) override;

  const std::string& DocumentBody() const;
  const std::vector<std::string>& scripts() const { return scripts_; }
  void ClearScripts() { scripts_.clear(); }
  // Key-downs the accelerator translation took, and input that reached the page.
  const std::vector<Message>& accelerators() const { return accelerators_; }
  const std::vector<Message>& page_input() const { return page_input_; }
  // How many times the document was (re)loaded.
  int loads() const { return loads_; }

 protected:
  void OnPageInput(const Message& msg) override;
  // The page's behaviour where a real page would run script or draw itself.
  // Runs before a script is recorded; raising ScriptError fails it.
  virtual void BeforeScript(const std::string& /*text*/) {}
  // Whether the document offers its view object (captures need it).
  virtual bool OffersViewObject() const { return true; }
  // The page's background in captures.
  virtual Color PageColor() const { return Rgb(255, 255, 255); }

 private:
  class Page;
  void RunScript(const std::string& text, const std::string& language);

  UrlMon& urlmon_;
  std::string location_;
  std::unique_ptr<Page> document_;
  std::vector<std::string> scripts_;
  std::vector<Message> accelerators_;
  std::vector<Message> page_input_;
  int loads_ = 0;
};

}  // namespace platform
