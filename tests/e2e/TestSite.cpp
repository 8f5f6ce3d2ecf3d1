#include "TestSite.h"

#include <memory>

#include "platform/Text.h"

namespace testing_support {

namespace {

using namespace platform;

constexpr char kPrefix[] = "http://cbt/";

// One request: answered whole at Start, read out in pieces.
class Handler : public ProtocolHandler {
 public:
  explicit Handler(TestSite& site) : site_(site) {}
  HRESULT Start(const std::string& url, ProtocolSink* sink, const BindInfo* bind, uint32_t) override {
    // Other URLs go back to the default handler.
    if (url.rfind(kPrefix, 0) != 0) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    std::string verb = bind ? bind->verb : "GET", body = bind ? bind->body : "";
    if (!site_.Answer(url.substr(sizeof kPrefix - 1), verb, body, data_)) return INET_E_OBJECT_NOT_FOUND;
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, data_.size(),
                     data_.size());
    sink->ReportResult(S_OK);
    return S_OK;
  }
  HRESULT Read(char* buffer, uint32_t count, uint32_t* count_read) override {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, data_.size() - pos_));
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    *count_read = n;
    // S_FALSE marks the last piece; any later Read copies nothing.
    return pos_ == data_.size() ? S_FALSE : S_OK;
  }
  HRESULT Continue() override { return S_OK; }
  HRESULT Abort(HRESULT) override { return E_NOTIMPL; }
  HRESULT Terminate() override { return S_OK; }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Seek(int64_t, uint32_t, uint64_t*) override { return E_NOTIMPL; }
  HRESULT LockRequest() override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 private:
  TestSite& site_;
  std::string data_;
  size_t pos_ = 0;
};

std::vector<std::string> Decoded(std::string_view text, char delimiter) {
  std::vector<std::string> out;
  for (auto& piece : SplitDelimited(text, delimiter)) out.push_back(UrlDecode(piece));
  return out;
}

}  // namespace

TestSite::TestSite(platform::UrlMon& urlmon, std::map<std::string, std::string> pages, Command command)
    : urlmon_(urlmon), pages_(std::move(pages)), command_(std::move(command)) {
  // Each handler keeps a reference to this site, so the site must outlive its requests; the
  // destructor unregisters the namespace.
  urlmon_.RegisterNameSpace("http", "{test-site}", [this] { return std::make_unique<Handler>(*this); });
}

TestSite::~TestSite() { urlmon_.UnregisterNameSpace("http"); }

bool TestSite::Answer(const std::string& path, const std::string& verb, const std::string& body, std::string& reply) {
  if (path.rfind("cmd/", 0) != 0) {
    // The query is dropped: "index.html?x=1" looks up "index.html".
    auto it = pages_.find(path.substr(0, path.find('?')));
    if (it == pages_.end()) return false;
    reply = it->second;
    return true;
  }
  std::string rest = path.substr(4);
  size_t slash = rest.find('/');
  std::vector<std::string> params;
  if (slash != std::string::npos) {
    // For example, "run/a%20b/c" gives the parameters "a b" and "c"; a POST body split on commas
    // adds more.
    params = Decoded(std::string_view(rest).substr(slash + 1), '/');
    if (verb == "POST")
      for (auto& p : Decoded(body, ',')) params.push_back(p);
  }
  // With no slash, the whole rest is the command name and there are no parameters, even for a POST
  // body.
  reply = command_(rest.substr(0, slash), params);
  return true;
}

}  // namespace testing_support
