#include "platform/UrlMon.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Machine.h"
#include "platform/Text.h"

namespace platform {

namespace {

std::string SchemeOf(const std::string& url) {
  size_t colon = url.find(':');
  return colon == std::string::npos ? std::string() : LowerAscii(url.substr(0, colon));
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

void UrlMon::RegisterNameSpace(const std::string& scheme, const std::string& clsid, ProtocolFactory factory) {
  namespaces_[LowerAscii(scheme)] = Registration{clsid, std::move(factory)};
}

void UrlMon::UnregisterNameSpace(const std::string& scheme) { namespaces_.erase(LowerAscii(scheme)); }

bool UrlMon::HasNameSpace(const std::string& scheme) const { return namespaces_.count(LowerAscii(scheme)) != 0; }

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

// ---------------------------------------------------------------------------
// Pull-data transfers.

namespace {

// What the process reports as its user agent until someone sets one.
constexpr char kDefaultUserAgent[] = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 10.0)";

// Received bytes the caller has not read yet, above which the worker waits.
constexpr size_t kMaxUnread = 4u << 20;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && SameText(std::string_view(s).substr(0, n), prefix);
}

// Header lines as given, split at CR LF; empty lines are dropped.
std::vector<std::string> SplitHeaderLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

HRESULT ResultOfCurl(CURLcode code, bool responded) {
  if (code == CURLE_OK) return S_OK;
  if (code == CURLE_ABORTED_BY_CALLBACK) return E_ABORT;
  if (responded) return INET_E_DOWNLOAD_FAILURE;
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return INET_E_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
      return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return INET_E_CONNECTION_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
      return INET_E_SECURITY_PROBLEM;
    default:
      return INET_E_DOWNLOAD_FAILURE;
  }
}

// The problem code for a certificate that failed verification.
uint32_t SecurityProblemOf(long verify_result) {
  switch (verify_result) {
    case 0:  // the chain is good, so the name did not match
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case 9:   // X509_V_ERR_CERT_NOT_YET_VALID
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
      return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    default:
      return ERROR_INTERNET_INVALID_CA;
  }
}

bool IsFollowedRedirect(long code, const std::string& headers) {
  if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308) return false;
  for (auto& line : SplitHeaderLines(headers))
    if (StartsWithNoCase(line, "Location:")) return true;
  return false;
}

}  // namespace

// One transfer. The user-interface side (Begin, the posted tasks, Read,
// Abort) and the worker side (Run and the libcurl callbacks) share the
// received bytes and the flags under `mu_`. Posted tasks hold the transfer
// alive and do nothing once the owner has closed it.
class UrlMon::Transfer : public Binding, public Stream, public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(UrlMon& owner, MessageLoop& loop, std::string url, BindStatusCallback* callback)
      : owner_(&owner), loop_(loop), url_(std::move(url)), callback_(callback) {}
  ~Transfer() override { Close(); }

  // Queues the start; the loop counts the transfer as external work until
  // its last callback is queued.
  void Open() {
    loop_.BeginExternal();
    PostToUi([](Transfer& t) { t.Begin(); });
  }

  // The owner is going away: no further callbacks, the worker is stopped.
  void Close() {
    closed_ = true;
    StopWorker();
    EndExternalOnce();
  }

  HRESULT Abort() override {
    StopWorker(/*join=*/false);
    return S_OK;
  }

  HRESULT Read(char* buffer, uint32_t count, uint32_t* count_read) override {
    std::lock_guard lock(mu_);
    size_t n = std::min<size_t>(count, unread_.size() - read_pos_);
    std::memcpy(buffer, unread_.data() + read_pos_, n);
    read_pos_ += n;
    if (read_pos_ == unread_.size()) {
      unread_.clear();
      read_pos_ = 0;
    } else if (read_pos_ > (1u << 20) && read_pos_ * 2 > unread_.size()) {
      unread_.erase(0, read_pos_);
      read_pos_ = 0;
    }
    cv_.notify_all();
    if (count_read) *count_read = static_cast<uint32_t>(n);
    if (n > 0) return S_OK;
    return ended_ ? S_FALSE : E_PENDING;
  }

  void Join() {
    if (!worker_.joinable()) return;
    // The worker itself may drop the last reference.
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();
    else
      worker_.join();
  }

 private:
  // --- user-interface side ---

  void PostToUi(void (*step)(Transfer&)) {
    loop_.Post([self = shared_from_this(), step] {
      if (!self->closed_) step(*self);
    });
  }

  // The callbacks before the request: bind information, start, headers.
  void Begin() {
    uint32_t bindf = 0;
    BindInfo info;
    HRESULT hr = callback_->GetBindInfo(&bindf, &info);
    if (Succeeded(hr)) {
      ignore_security_problems_ = (bindf & BINDF_IGNORESECURITYPROBLEM) != 0;
      TakeRequest(info);
      hr = callback_->OnStartBinding(0, this);
    }
    // The user agent may have been set in OnStartBinding.
    user_agent_ = owner_->user_agent_;
    if (Succeeded(hr)) {
      if (HttpNegotiate* negotiate = callback_->QueryHttpNegotiate()) {
        std::string additional;
        hr = negotiate->BeginningTransaction(url_, "", 0, &additional);
        if (Succeeded(hr)) headers_ = SplitHeaderLines(additional);
      }
    }
    if (Succeeded(hr) && aborted_) hr = E_ABORT;
    if (!Succeeded(hr)) {
      Stop(hr);
      EndExternalOnce();
      return;
    }
    worker_ = std::thread([self = shared_from_this()] { self->Run(); });
  }

  void TakeRequest(const BindInfo& info) {
    switch (info.bind_verb) {
      case BINDVERB_GET:
        verb_ = "GET";
        break;
      case BINDVERB_POST:
        verb_ = "POST";
        break;
      case BINDVERB_PUT:
        verb_ = "PUT";
        break;
      default:
        verb_ = info.verb.empty() ? "GET" : info.verb;
    }
    if (verb_ != "GET" && info.data.tymed == TYMED_HGLOBAL && info.data.global)
      body_.assign(info.data.global, info.data.global_size);
  }

  void DeliverResponse() {
    HttpNegotiate* negotiate = callback_->QueryHttpNegotiate();
    if (!negotiate) return;
    std::string additional;
    if (!Succeeded(negotiate->OnResponse(response_code_, response_headers_, RequestHeaderText(), &additional)))
      Abort();
  }

  void DeliverData(bool last) {
    uint64_t total;
    bool first;
    {
      std::lock_guard lock(mu_);
      notice_pending_ = false;
      total = received_;
      first = !data_delivered_;
      data_delivered_ = true;
    }
    uint32_t status = last ? BINDSTATUS_ENDDOWNLOADDATA : first ? BINDSTATUS_BEGINDOWNLOADDATA : BINDSTATUS_DOWNLOADINGDATA;
    uint32_t bscf = first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
    if (last) bscf |= BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE;
    uint32_t size = static_cast<uint32_t>(total);
    uint32_t max = last ? size : static_cast<uint32_t>(std::max<int64_t>(content_length_, 0));
    callback_->OnProgress(size, max, status, url_);
    StgMedium medium;
    medium.tymed = TYMED_ISTREAM;
    medium.stream = this;
    callback_->OnDataAvailable(bscf, size, &medium);
  }

  void DeliverSecurityProblem() {
    HRESULT answer = S_FALSE;
    if (HttpSecurity* security = callback_->QueryHttpSecurity()) answer = security->OnSecurityProblem(problem_);
    bool accepted = answer == S_OK || (answer == S_FALSE && ignore_security_problems_);
    std::lock_guard lock(mu_);
    security_answer_ = accepted ? 1 : 0;
    cv_.notify_all();
  }

  void Stop(HRESULT result) {
    callback_->OnStopBinding(result, "");
    owner_->Finished(this);
  }

  std::string RequestHeaderText() const {
    std::string text;
    for (auto& line : headers_) text += line + "\r\n";
    return text;
  }

  // --- worker side ---

  void Run() {
    CURL* curl = curl_easy_init();
    CURLcode code = CURLE_OUT_OF_MEMORY;
    curl_slist* headers = curl ? HeaderList() : nullptr;
    if (curl) {
      Configure(curl);
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      code = curl_easy_perform(curl);
      if (code == CURLE_PEER_FAILED_VERIFICATION && !aborted_) {
        long verify = 0;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
        if (AcceptSecurityProblem(SecurityProblemOf(verify))) {
          curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
          curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
          code = curl_easy_perform(curl);
        }
      }
    }
    if (curl && !response_posted_ && code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      if (status > 0) PostResponse(status);
    }
    curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);

    HRESULT result = aborted_ ? E_ABORT : ResultOfCurl(code, response_posted_);
    if (code == CURLE_OK) {
      {
        std::lock_guard lock(mu_);
        ended_ = true;
      }
      PostToUi([](Transfer& t) { t.DeliverData(/*last=*/true); });
    } else {
      std::lock_guard lock(mu_);
      ended_ = true;
    }
    loop_.Post([self = shared_from_this(), result] {
      if (!self->closed_) self->Stop(result);
    });
    EndExternalOnce();
  }

  void Configure(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent_.c_str());
    if (verb_ == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      if (verb_ == "POST")
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
      else
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb_.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_ = curl;
  }

  // The caller's lines as given. libcurl's own Expect and default form type
  // are suppressed: only what the caller asked for goes out.
  curl_slist* HeaderList() {
    curl_slist* list = nullptr;
    bool has_type = false;
    for (auto& line : headers_) {
      list = curl_slist_append(list, line.c_str());
      has_type = has_type || StartsWithNoCase(line, "Content-Type:");
    }
    list = curl_slist_append(list, "Expect:");
    if (!has_type) list = curl_slist_append(list, "Content-Type:");
    return list;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self_ptr) {
    auto& self = *static_cast<Transfer*>(self_ptr);
    std::string line(data, size * count);
    if (line.compare(0, 5, "HTTP/") == 0) self.header_text_.clear();
    self.header_text_ += line;
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(self.curl_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200 && !IsFollowedRedirect(status, self.header_text_)) self.PostResponse(status);
    }
    return size * count;
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* self_ptr) {
    auto& self = *static_cast<Transfer*>(self_ptr);
    size_t n = size * count;
    if (!self.response_posted_) {
      long status = 0;
      curl_easy_getinfo(self.curl_, CURLINFO_RESPONSE_CODE, &status);
      self.PostResponse(status);
    }
    bool notify;
    {
      std::unique_lock lock(self.mu_);
      self.unread_.append(data, n);
      self.received_ += n;
      notify = !self.notice_pending_;
      self.notice_pending_ = true;
    }
    if (notify) self.PostToUi([](Transfer& t) { t.DeliverData(/*last=*/false); });
    std::unique_lock lock(self.mu_);
    // A caller that is slow to read holds the worker back.
    self.cv_.wait(lock, [&] { return self.unread_.size() - self.read_pos_ < kMaxUnread || self.aborted_; });
    return self.aborted_ ? CURL_WRITEFUNC_ERROR : n;
  }

  static int OnTransferInfo(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self_ptr)->aborted_ ? 1 : 0;
  }

  void PostResponse(long status) {
    if (response_posted_) return;
    response_posted_ = true;
    response_code_ = static_cast<uint32_t>(status);
    response_headers_ = header_text_;
    curl_off_t length = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    content_length_ = length;
    PostToUi([](Transfer& t) { t.DeliverResponse(); });
  }

  // Asks the caller on the user-interface thread and waits for the answer.
  bool AcceptSecurityProblem(uint32_t problem) {
    problem_ = problem;
    PostToUi([](Transfer& t) { t.DeliverSecurityProblem(); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return security_answer_ >= 0 || aborted_; });
    return security_answer_ == 1 && !aborted_;
  }

  // --- both sides ---

  void StopWorker(bool join = true) {
    {
      std::lock_guard lock(mu_);
      aborted_ = true;
    }
    cv_.notify_all();
    if (join) Join();
  }

  void EndExternalOnce() {
    if (!external_ended_.exchange(true)) loop_.EndExternal();
  }

  UrlMon* owner_;
  MessageLoop& loop_;
  const std::string url_;
  BindStatusCallback* callback_;

  // Set on the user-interface thread before the worker starts.
  std::string user_agent_;
  std::string verb_ = "GET";
  std::string body_;
  std::vector<std::string> headers_;
  bool ignore_security_problems_ = false;
  bool data_delivered_ = false;
  std::thread worker_;

  // Worker only, read by tasks it posted after writing them.
  CURL* curl_ = nullptr;
  std::string header_text_;
  bool response_posted_ = false;
  uint32_t response_code_ = 0;
  std::string response_headers_;
  int64_t content_length_ = -1;
  uint32_t problem_ = 0;

  std::mutex mu_;
  std::condition_variable cv_;
  std::string unread_;  // received bytes; the caller has read up to read_pos_
  size_t read_pos_ = 0;
  uint64_t received_ = 0;
  bool notice_pending_ = false;
  bool ended_ = false;
  int security_answer_ = -1;  // -1 not asked yet, 0 refused, 1 accepted
  std::atomic<bool> aborted_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> external_ended_{false};
};

UrlMon::UrlMon() : user_agent_(kDefaultUserAgent) {}

UrlMon::~UrlMon() {
  for (auto& transfer : transfers_) transfer->Close();
}

HRESULT UrlMon::OpenPullStream(const std::string& url, BindStatusCallback* callback) {
  if (!callback) return E_INVALIDARG;
  InitCurlOnce();
  auto transfer = std::make_shared<Transfer>(*this, Machine::Current().loop(), url, callback);
  transfers_.push_back(transfer);
  transfer->Open();
  return S_OK;
}

void UrlMon::Finished(Transfer* transfer) {
  auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) { return t.get() == transfer; });
  if (it == transfers_.end()) return;
  std::shared_ptr<Transfer> keep = *it;  // the caller's task holds another reference
  transfers_.erase(it);
  keep->Join();
}

HRESULT UrlMon::SetSessionOption(uint32_t option, const std::string& value) {
  if (option != URLMON_OPTION_USERAGENT) return E_INVALIDARG;
  user_agent_ = value;
  return S_OK;
}

std::string UrlMon::SessionOption(uint32_t option) const {
  return option == URLMON_OPTION_USERAGENT ? user_agent_ : std::string();
}

}  // namespace platform
