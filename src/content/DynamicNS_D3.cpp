/*
 * Serves a custom URL namespace for the embedded browser: TDynamicProtocol registers a factory for
 * its protocol with the URL moniker layer, and each request gets a TDynamicNS that either runs a
 * page command or returns a stored resource. Requests to the configured host whose path begins
 * with the command prefix are parsed by ParseCommandCall and passed to OnCommand; other paths are
 * looked up in HttpResources. OnAccept, when set, vets each reply or path. The whole body is
 * reported at once in Start, then read through Read or taken whole by ShareBody.
 */
#include "content/DynamicNS_D3.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "content/HttpResource.h"
#include "platform/Machine.h"
#include "platform/Text.h"

using platform::HRESULT;

TDynamicProtocol* DynamicProtocol = nullptr;

TDynamicProtocol::~TDynamicProtocol() { SetActive(false); }

void TDynamicProtocol::SetProtocol(const std::string& v) {
  // Protocol, host and prefix are frozen while active, so the name unregistered later matches the
  // one registered.
  if (!active_) protocol_ = v;
}
void TDynamicProtocol::SetHost(const std::string& v) {
  if (!active_) host_ = v;
}
void TDynamicProtocol::SetCommandPrefix(const std::string& v) {
  if (!active_) command_prefix_ = v;
}

void TDynamicProtocol::SetActive(bool active) {
  if (active == active_) return;
  auto& urlmon = platform::Machine::Current().urlmon();
  if (active)
    urlmon.RegisterNameSpace(protocol_, kDynamicNSClassId, [this] { return std::make_unique<TDynamicNS>(*this); });
  else
    urlmon.UnregisterNameSpace(protocol_);
  active_ = active;
}

namespace {

void AppendDecoded(std::vector<std::string>& params, const std::string& text, char delimiter) {
  for (auto& item : platform::SplitDelimited(text, delimiter)) params.push_back(platform::UrlDecode(item));
}

}  // namespace

CommandCall ParseCommandCall(const std::string& rest, const platform::BindInfo* bind_info) {
  CommandCall call;
  size_t slash = rest.find('/');
  // A call without a slash has no parameters, even when posted: "timerget" yields only the name.
  if (slash == std::string::npos) {
    call.name = rest;
    return call;
  }
  call.name = rest.substr(0, slash);
  // For example "caption/My%20Title" gives the name caption and one parameter "My Title"; a POST
  // body "a,b" then adds a and b after it.
  AppendDecoded(call.params, rest.substr(slash + 1), '/');
  if (bind_info && bind_info->verb == "POST") {
    // The posted block is text up to its first NUL byte.
    const std::string& body = bind_info->body;
    AppendDecoded(call.params, body.substr(0, body.find('\0')), ',');
  }
  return call;
}

HRESULT TDynamicNS::Start(const std::string& url, platform::ProtocolSink* sink, const platform::BindInfo* bind_info,
                          uint32_t) {
  Url = url;
  BytesRead = 0;
  Started = false;
  // The URL is read in place: a resource request copies no part of it.
  std::string_view host = registrar_.Host(), rest = url;
  if (!rest.starts_with("http://") || !rest.substr(7).starts_with(host) || rest.substr(7 + host.size(), 1) != "/")
    return platform::INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  std::string_view path = rest.substr(host.size() + 8), prefix = registrar_.CommandPrefix();
  if (path.starts_with(prefix) && path.substr(prefix.size(), 1) == "/") {
    CommandCall call = ParseCommandCall(std::string(path.substr(prefix.size() + 1)), bind_info);
    std::string reply;
    if (registrar_.OnCommand) registrar_.OnCommand(call.name, call.params, reply);
    // A refused reply denies the request instead of delivering it.
    if (!Accepted(reply)) return platform::E_ACCESSDENIED;
    return Report(std::move(reply), sink);
  }
  // The query string is dropped before the path is checked and looked up.
  path = path.substr(0, path.find('?'));
  if (!Accepted(path)) return platform::E_ACCESSDENIED;
  std::optional<platform::SharedBytes> bytes;
  if (HttpResources) bytes = HttpResources->Get(path);
  // Without a resource table every resource is reported as not found.
  if (!bytes) return platform::INET_E_OBJECT_NOT_FOUND;
  return Report(std::move(*bytes), sink);
}

bool TDynamicNS::Accepted(std::string_view text) const {
  return !registrar_.OnAccept || registrar_.OnAccept(std::string(text));
}

HRESULT TDynamicNS::Report(platform::SharedBytes body, platform::ProtocolSink* sink) {
  Data = std::move(body);
  TotalSize = Data.size();
  Started = true;
  Sink = sink;
  // The body goes out in one notification marked first, last and fully available, followed at once
  // by the result, so the request completes inside Start.
  sink->ReportData(platform::BSCF_FIRSTDATANOTIFICATION | platform::BSCF_LASTDATANOTIFICATION |
                       platform::BSCF_DATAFULLYAVAILABLE,
                   TotalSize, TotalSize);
  sink->ReportResult(platform::S_OK);
  return platform::S_OK;
}

HRESULT TDynamicNS::Continue() { return platform::S_OK; }
HRESULT TDynamicNS::Abort(HRESULT) { return platform::E_NOTIMPL; }

HRESULT TDynamicNS::Terminate() {
  // A request that never reached Report holds nothing to release.
  if (Started) {
    Data = {};
    Sink = nullptr;
  }
  return platform::S_OK;
}

HRESULT TDynamicNS::Suspend() { return platform::E_NOTIMPL; }
HRESULT TDynamicNS::Resume() { return platform::E_NOTIMPL; }

HRESULT TDynamicNS::Read(char* buffer, uint32_t count, uint32_t* count_read) {
  // A 10-byte body read with count 4 gives 4, 4 and 2 bytes, the third call returning S_FALSE;
  // reads past the end copy nothing.
  uint64_t left = Data.size() > BytesRead ? Data.size() - BytesRead : 0;
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, left));
  if (n) std::memcpy(buffer, Data.data() + BytesRead, n);
  BytesRead += n;
  if (count_read) *count_read = n;
  return BytesRead == TotalSize ? platform::S_FALSE : platform::S_OK;
}

bool TDynamicNS::ShareBody(platform::SharedBytes* body) {
  if (!Started) return false;
  // Handed over, not copied: the whole body is read now, and Terminate
  // would only drop the reference.
  *body = std::exchange(Data, {});
  // BytesRead is moved to the end so a later Read copies nothing and returns S_FALSE.
  BytesRead = TotalSize;
  return true;
}

HRESULT TDynamicNS::Seek(int64_t, uint32_t, uint64_t*) { return platform::E_NOTIMPL; }
HRESULT TDynamicNS::LockRequest() { return platform::S_OK; }
HRESULT TDynamicNS::UnlockRequest() { return platform::S_OK; }
