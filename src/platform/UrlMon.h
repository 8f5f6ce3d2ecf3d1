#pragma once
// The URL-moniker layer, in two halves:
//
// - Temporary namespace handlers for a scheme, and the request path a page
//   host uses to have a URL answered by them. A page host calls Fetch for
//   every request of its page; when a handler is registered for the URL's
//   scheme it is created through its factory, started with the URL and the
//   request's bind information, read to the end and terminated, exactly in
//   the order the system's handler expects.
//
// - Pull-data transfers over HTTP(S) (OpenPullStream), run by libcurl on a
//   worker thread. The caller's bind-status callback is driven the way a
//   moniker transfer drives it: GetBindInfo, OnStartBinding,
//   BeginningTransaction, OnResponse, then OnProgress and OnDataAvailable as
//   data arrives, and OnStopBinding once at the end. Every callback runs on
//   the user-interface thread: the worker posts them into the machine's
//   message loop, so they arrive while the caller processes messages. While a
//   transfer runs the loop counts it as external work, so the virtual clock
//   does not run ahead of it.
//
// Transfers have a connect time-out (kConnectTimeoutMs) and no total
// time-out: a long upload or download is never cut, a server that never ends
// its answer keeps the transfer open.
//
// Thread: user-interface thread only (the workers are internal).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Hresult.h"
#include "platform/SharedBytes.h"

namespace platform {

class MessageLoop;

// Verbs of a transfer's bind information.
constexpr uint32_t BINDVERB_GET = 0;
constexpr uint32_t BINDVERB_POST = 1;
constexpr uint32_t BINDVERB_PUT = 2;
constexpr uint32_t BINDVERB_CUSTOM = 3;

// Kinds of storage medium.
constexpr uint32_t TYMED_NULL = 0;
constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_ISTREAM = 4;

// The pull stream a transfer hands to OnDataAvailable.
class Stream {
 public:
  virtual ~Stream() = default;
  // Copies up to `count` received bytes. When nothing is waiting it gives 0
  // bytes: S_FALSE once the transfer has ended, E_PENDING before.
  virtual HRESULT Read(char* buffer, uint32_t count, uint32_t* count_read) = 0;
};

// A storage medium: a memory block (TYMED_HGLOBAL) or a stream.
struct StgMedium {
  uint32_t tymed = TYMED_NULL;
  const char* global = nullptr;  // TYMED_HGLOBAL: not owned
  size_t global_size = 0;
  Stream* stream = nullptr;  // TYMED_ISTREAM: valid during the call
};

// Bind information of a request. A page host fills `verb` and `body` for the
// namespace handlers. A transfer's callback fills the rest in GetBindInfo:
// `bind_verb` decides the verb (`verb` names it for BINDVERB_CUSTOM) and a
// TYMED_HGLOBAL `data` block is the request body (ignored for GET).
struct BindInfo {
  std::string verb = "GET";
  std::string body;

  uint32_t cb_size = 0;
  std::string extra_info{};
  StgMedium data{};
  uint32_t bind_info_flags = 0;
  uint32_t bind_verb = BINDVERB_GET;
  uint32_t code_page = 0;
};

// Flags of ReportData.
constexpr uint32_t BSCF_FIRSTDATANOTIFICATION = 0x01;
constexpr uint32_t BSCF_LASTDATANOTIFICATION = 0x04;
constexpr uint32_t BSCF_DATAFULLYAVAILABLE = 0x08;

class ProtocolSink {
 public:
  virtual ~ProtocolSink() = default;
  virtual void ReportData(uint32_t flags, uint64_t progress, uint64_t progress_max) = 0;
  virtual void ReportResult(HRESULT result) = 0;
};

// One request's handler object, created per request by its factory.
class ProtocolHandler {
 public:
  virtual ~ProtocolHandler() = default;
  virtual HRESULT Start(const std::string& url, ProtocolSink* sink, const BindInfo* bind_info, uint32_t flags) = 0;
  virtual HRESULT Continue() = 0;
  virtual HRESULT Abort(HRESULT reason) = 0;
  virtual HRESULT Terminate() = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
  virtual HRESULT Read(char* buffer, uint32_t count, uint32_t* count_read) = 0;
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* new_position) = 0;
  virtual HRESULT LockRequest() = 0;
  virtual HRESULT UnlockRequest() = 0;
  // After a start that reported all data available: the whole body by
  // reference, when the handler holds it as shared bytes, so that the
  // request copies nothing. False when it does not; Read gives the body then.
  virtual bool ShareBody(SharedBytes* /*body*/) { return false; }
};

using ProtocolFactory = std::function<std::unique_ptr<ProtocolHandler>()>;

// What a page host gets back for one request.
struct FetchResult {
  bool by_namespace = false;  // a registered handler answered (or refused)
  bool ok = false;            // data arrived
  SharedBytes body;
};

// Bind flags a callback returns from GetBindInfo.
constexpr uint32_t BINDF_ASYNCHRONOUS = 0x001;
constexpr uint32_t BINDF_ASYNCSTORAGE = 0x002;
constexpr uint32_t BINDF_GETNEWESTVERSION = 0x010;
constexpr uint32_t BINDF_NOWRITECACHE = 0x020;
constexpr uint32_t BINDF_PULLDATA = 0x080;
constexpr uint32_t BINDF_IGNORESECURITYPROBLEM = 0x100;

// Flags of OnDataAvailable (besides those of ReportData above).
constexpr uint32_t BSCF_INTERMEDIATEDATANOTIFICATION = 0x02;

// Status codes of OnProgress.
constexpr uint32_t BINDSTATUS_BEGINDOWNLOADDATA = 4;
constexpr uint32_t BINDSTATUS_DOWNLOADINGDATA = 5;
constexpr uint32_t BINDSTATUS_ENDDOWNLOADDATA = 6;

// Security problems reported to OnSecurityProblem.
constexpr uint32_t ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr uint32_t ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr uint32_t ERROR_INTERNET_INVALID_CA = 12045;

// Final results of a failed transfer (OnStopBinding).
constexpr HRESULT INET_E_INVALID_URL = Hr(0x800C0002);
constexpr HRESULT INET_E_CANNOT_CONNECT = Hr(0x800C0004);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = Hr(0x800C0005);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = Hr(0x800C0008);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = Hr(0x800C000B);
constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = Hr(0x800C000D);
constexpr HRESULT INET_E_SECURITY_PROBLEM = Hr(0x800C000E);

// Session option: the user agent of every later transfer of the process.
constexpr uint32_t URLMON_OPTION_USERAGENT = 0x10000001;

// How long a transfer may take to connect before it fails.
constexpr long kConnectTimeoutMs = 60000;

// The running transfer, handed to OnStartBinding.
class Binding {
 public:
  virtual ~Binding() = default;
  // Ends the transfer; OnStopBinding follows with E_ABORT unless it already
  // stopped.
  virtual HRESULT Abort() = 0;
};

class HttpNegotiate;
class HttpSecurity;

// What a transfer's caller implements. Every method runs on the
// user-interface thread.
class BindStatusCallback {
 public:
  virtual ~BindStatusCallback() = default;
  virtual HRESULT OnStartBinding(uint32_t reserved, Binding* binding) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT OnLowResource(uint32_t reserved) = 0;
  virtual HRESULT OnProgress(uint32_t progress, uint32_t progress_max, uint32_t status_code,
                             const std::string& status_text) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, const std::string& error) = 0;
  virtual HRESULT GetBindInfo(uint32_t* bindf, BindInfo* info) = 0;
  // `size` is the number of bytes received so far.
  virtual HRESULT OnDataAvailable(uint32_t bscf, uint32_t size, StgMedium* medium) = 0;
  virtual HRESULT OnObjectAvailable() = 0;

  // The further interfaces the object offers (nullptr when it has none).
  virtual HttpNegotiate* QueryHttpNegotiate() { return nullptr; }
  virtual HttpSecurity* QueryHttpSecurity() { return nullptr; }
};

// Header negotiation of an HTTP transfer.
class HttpNegotiate {
 public:
  virtual ~HttpNegotiate() = default;
  // Before the request is sent. `additional_headers` comes in empty; header
  // lines put there (each ended by CR LF, the last one possibly not) are
  // sent as they stand.
  virtual HRESULT BeginningTransaction(const std::string& url, const std::string& headers, uint32_t reserved,
                                       std::string* additional_headers) = 0;
  // When the final response's status and headers have arrived.
  virtual HRESULT OnResponse(uint32_t response_code, const std::string& response_headers,
                             const std::string& request_headers, std::string* additional_request_headers) = 0;
};

// Certificate problems of an https transfer.
class HttpSecurity {
 public:
  virtual ~HttpSecurity() = default;
  virtual HRESULT GetWindow(uintptr_t* hwnd) = 0;
  // S_OK accepts the problem and the transfer goes on without checking the
  // certificate; any other result fails it with INET_E_SECURITY_PROBLEM.
  virtual HRESULT OnSecurityProblem(uint32_t problem) = 0;
};

class UrlMon {
 public:
  // The transfers' callbacks arrive through `loop`.
  explicit UrlMon(MessageLoop& loop);
  // Ends the transfers still running (their callbacks are not called again)
  // and waits for their workers.
  ~UrlMon();
  UrlMon(const UrlMon&) = delete;
  UrlMon& operator=(const UrlMon&) = delete;

  // One handler per scheme; registering again replaces it.
  void RegisterNameSpace(const std::string& scheme, const std::string& clsid, ProtocolFactory factory);
  void UnregisterNameSpace(const std::string& scheme);
  bool HasNameSpace(const std::string& scheme) const;

  // Answers a request through the registered handler for its scheme. When
  // there is none, or it hands the URL back, `default_handler` answers (no
  // network here unless the host gives one: the result is then a failure).
  FetchResult Fetch(const std::string& url, const BindInfo& bind_info);
  void SetDefaultHandler(std::function<FetchResult(const std::string&, const BindInfo&)> handler) {
    default_handler_ = std::move(handler);
  }

  // Opens a pull-data transfer of an http or https URL. Returns at once;
  // the callbacks follow through the message loop, and exactly one
  // OnStopBinding ends every transfer this accepted, also when the URL
  // cannot be parsed or nothing answers (then with a failure code and no
  // OnResponse). `callback` must stay alive until OnStopBinding.
  // E_INVALIDARG (and no callback) for a null callback.
  HRESULT OpenPullStream(const std::string& url, BindStatusCallback* callback);

  // URLMON_OPTION_USERAGENT is the only option; others give E_INVALIDARG.
  HRESULT SetSessionOption(uint32_t option, const std::string& value);
  std::string SessionOption(uint32_t option) const;

  // Transfers opened and not yet stopped.
  size_t RunningTransfers() const { return transfers_.size(); }

  class Transfer;  // one pull-data transfer (UrlMonTransfer.cpp)

 private:
  friend class Transfer;
  void Finished(Transfer* transfer);

  struct Registration {
    std::string clsid;
    ProtocolFactory factory;
  };
  // Schemes ignore case; a request's scheme is looked up as it stands in
  // the URL, without a lower-case copy.
  struct SchemeLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  MessageLoop& loop_;
  std::map<std::string, Registration, SchemeLess> namespaces_;
  std::function<FetchResult(const std::string&, const BindInfo&)> default_handler_;
  std::string user_agent_;
  std::vector<std::shared_ptr<Transfer>> transfers_;
};

}  // namespace platform
