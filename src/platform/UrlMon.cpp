// UrlMon: the namespace handlers and the fetch through them. The pull-data
// transfers are in UrlMonTransfer.cpp.

#include "platform/UrlMon.h"

#include "platform/Text.h"

namespace platform {

namespace {

std::string_view SchemeOf(std::string_view url) {
  size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

// Collects what the handler reports while it starts.
class CollectingSink : public ProtocolSink {
 public:
  void ReportData(uint32_t, uint64_t, uint64_t) override { data_reported = true; }
  void ReportResult(HRESULT r) override { result = r; }
  bool data_reported = false;
  HRESULT result = S_OK;
};

// Reads a started handler's body to its end; false when it fails first.
bool ReadBody(ProtocolHandler& handler, SharedBytes& body) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    uint32_t got = 0;
    HRESULT r = handler.Read(buf, sizeof buf, &got);
    bytes.append(buf, got);
    if (r == S_FALSE) {
      body = std::move(bytes);
      return true;
    }
    // A handler that reports success without giving bytes would spin for ever.
    if (r != S_OK || got == 0) return false;
  }
}

}  // namespace

bool UrlMon::SchemeLess::operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }

void UrlMon::RegisterNameSpace(const std::string& scheme, const std::string& clsid, ProtocolFactory factory) {
  namespaces_.insert_or_assign(LowerAscii(scheme), Registration{clsid, std::move(factory)});
}

void UrlMon::UnregisterNameSpace(const std::string& scheme) {
  if (auto it = namespaces_.find(std::string_view(scheme)); it != namespaces_.end()) namespaces_.erase(it);
}

bool UrlMon::HasNameSpace(const std::string& scheme) const { return namespaces_.contains(std::string_view(scheme)); }

FetchResult UrlMon::Fetch(const std::string& url, const BindInfo& bind_info) {
  auto it = namespaces_.find(SchemeOf(url));
  if (it != namespaces_.end()) {
    std::unique_ptr<ProtocolHandler> handler = it->second.factory();
    CollectingSink sink;
    HRESULT hr = handler->Start(url, &sink, &bind_info, 0);
    if (hr != INET_E_USE_DEFAULT_PROTOCOLHANDLER) {
      FetchResult result{true, false, {}};
      if (Succeeded(hr) && sink.data_reported && Succeeded(sink.result))
        result.ok = handler->ShareBody(&result.body) || ReadBody(*handler, result.body);
      handler->Terminate();
      if (!result.ok) result.body = {};
      return result;
    }
    handler->Terminate();
  }
  if (default_handler_) return default_handler_(url, bind_info);
  return FetchResult{};
}

}  // namespace platform
