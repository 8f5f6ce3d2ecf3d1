#pragma once
// The URL-moniker layer: temporary namespace handlers for a scheme, and the
// request path a page host uses to have a URL answered by them.
//
// A page host calls Fetch for every request of its page; when a handler is
// registered for the URL's scheme it is created through its factory, started
// with the URL and the request's bind information, read to the end and
// terminated, exactly in the order the system's handler expects.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Hresult.h"

namespace platform {

// Bind information of a request: the verb and, for POST, the posted body.
struct BindInfo {
  std::string verb = "GET";
  std::string body;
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
};

using ProtocolFactory = std::function<std::unique_ptr<ProtocolHandler>()>;

// What a page host gets back for one request.
struct FetchResult {
  bool by_namespace = false;  // a registered handler answered (or refused)
  bool ok = false;            // data arrived
  std::string body;
};

class UrlMon {
 public:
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

 private:
  struct Registration {
    std::string clsid;
    ProtocolFactory factory;
  };
  std::map<std::string, Registration> namespaces_;  // key: lower-case scheme
  std::function<FetchResult(const std::string&, const BindInfo&)> default_handler_;
};

}  // namespace platform
