#include "platform/Browser.h"

namespace platform {

void HeadlessBrowser::Navigate(const std::string& url) {
  location_ = url;
  for (auto* o : observers_) o->OnNavigate(url);
  FetchResult r = Request(url, BindInfo{});
  if (r.ok)
    document_ = r.body;
  else
    document_.reset();
  for (auto* o : observers_) o->OnDocumentComplete(url);
}

void HeadlessBrowser::ExecScript(const std::string& text, const std::string& language) {
  if (!document_) throw ScriptError("no document");
  if (language != "JavaScript") throw ScriptError("unknown script language " + language);
  if (fail_next_) {
    std::string message = *fail_next_;
    fail_next_.reset();
    throw ScriptError(message);
  }
  scripts_.push_back(text);
  for (auto* o : observers_) o->OnScript(text);
}

FetchResult HeadlessBrowser::Request(const std::string& url, const BindInfo& bind_info) {
  return urlmon_.Fetch(url, bind_info);
}

}  // namespace platform
