#pragma once
// The embedded browser control. The client navigates it, runs script in its
// current document and is told when a document is complete; every request of
// the page goes through UrlMon, so the namespace handler answers "http://cbt/".
//
// HeadlessBrowser is the in-process host: no rendering, requests answered
// through UrlMon, every script recorded in order. A test can make the next
// script fail. Observers (the console host) see navigations, scripts and
// responses as they happen.
//
// Thread: user-interface thread only.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
};

class Browser {
 public:
  virtual ~Browser() = default;
  virtual void Navigate(const std::string& url) = 0;
  // True once a navigation delivered a document.
  virtual bool HasDocument() const = 0;
  virtual std::string LocationUrl() const = 0;
  // Runs script in the document's window; raises ScriptError when there is
  // no document or the script fails.
  virtual void ExecScript(const std::string& text, const std::string& language) = 0;
  // A request of the page (resources, command calls).
  virtual FetchResult Request(const std::string& url, const BindInfo& bind_info) = 0;

  void AddObserver(BrowserObserver* o) { observers_.push_back(o); }
  void RemoveObserver(BrowserObserver* o) { std::erase(observers_, o); }

 protected:
  std::vector<BrowserObserver*> observers_;
};

class HeadlessBrowser : public Browser {
 public:
  explicit HeadlessBrowser(UrlMon& urlmon) : urlmon_(urlmon) {}

  void Navigate(const std::string& url) override;
  bool HasDocument() const override { return document_.has_value(); }
  std::string LocationUrl() const override { return location_; }
  void ExecScript(const std::string& text, const std::string& language) override;
  FetchResult Request(const std::string& url, const BindInfo& bind_info) override;

  const std::string& DocumentBody() const { return *document_; }
  const std::vector<std::string>& scripts() const { return scripts_; }
  void ClearScripts() { scripts_.clear(); }
  // The next ExecScript raises with this message.
  void FailNextScript(std::string message) { fail_next_ = std::move(message); }

 private:
  UrlMon& urlmon_;
  std::string location_;
  std::optional<std::string> document_;
  std::vector<std::string> scripts_;
  std::optional<std::string> fail_next_;
};

}  // namespace platform
