#pragma once
// The virtual site's namespace handler. TDynamicProtocol registers the
// handler class for a scheme; TDynamicNS answers one request: resources from
// THttpResources, and command calls below the command prefix through the
// command runner set at start (OnCommand), whose reply becomes the response
// body.
//
// One registrar exists for the program's life (the global `DynamicProtocol`);
// each request creates one TDynamicNS. Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UrlMon.h"

inline constexpr char kDynamicNSClassId[] = "{C379EAD1-CB34-4B09-AF6B-7E587F8BCD80}";
inline constexpr char kDynamicNSClassName[] = "DynamicNS";

class TDynamicProtocol {
 public:
  // Given the path or the reply text about to be served; false refuses it.
  using AcceptHook = std::function<bool(const std::string& text)>;
  // Runs the named command with its parameters and fills the reply; without
  // a runner a command call gets an empty reply.
  using CommandRunner =
      std::function<void(const std::string& name, const std::vector<std::string>& params, std::string& reply)>;

  TDynamicProtocol() = default;
  ~TDynamicProtocol();
  TDynamicProtocol(const TDynamicProtocol&) = delete;
  TDynamicProtocol& operator=(const TDynamicProtocol&) = delete;

  const std::string& Protocol() const { return protocol_; }
  const std::string& Host() const { return host_; }
  const std::string& CommandPrefix() const { return command_prefix_; }
  // Ignored while active.
  void SetProtocol(const std::string& v);
  void SetHost(const std::string& v);
  void SetCommandPrefix(const std::string& v);

  bool Active() const { return active_; }
  // Registers or unregisters the handler for Protocol.
  void SetActive(bool active);

  AcceptHook OnAccept;
  CommandRunner OnCommand;

 private:
  std::string protocol_ = "local";
  std::string host_;
  std::string command_prefix_;
  bool active_ = false;
};

extern TDynamicProtocol* DynamicProtocol;

// A command call split out of a request: name and URL-decoded parameters.
struct CommandCall {
  std::string name;
  std::vector<std::string> params;
};

// Splits the path after the command prefix and its "/" (R), adding the items
// of a posted body when there is one.
CommandCall ParseCommandCall(const std::string& rest, const platform::BindInfo* bind_info);

class TDynamicNS : public platform::ProtocolHandler {
 public:
  explicit TDynamicNS(TDynamicProtocol& registrar) : registrar_(registrar) {}

  platform::HRESULT Start(const std::string& url, platform::ProtocolSink* sink, const platform::BindInfo* bind_info,
                          uint32_t flags) override;
  platform::HRESULT Continue() override;
  platform::HRESULT Abort(platform::HRESULT reason) override;
  platform::HRESULT Terminate() override;
  platform::HRESULT Suspend() override;
  platform::HRESULT Resume() override;
  platform::HRESULT Read(char* buffer, uint32_t count, uint32_t* count_read) override;
  platform::HRESULT Seek(int64_t move, uint32_t origin, uint64_t* new_position) override;
  platform::HRESULT LockRequest() override;
  platform::HRESULT UnlockRequest() override;
  bool ShareBody(platform::SharedBytes* body) override;

  std::string Url;
  bool Started = false;
  uint64_t BytesRead = 0;
  uint64_t TotalSize = 0;
  platform::ProtocolSink* Sink = nullptr;
  // The response body, by reference: a resource's bytes stay the table's,
  // intact for this request while a later load replaces them. Read hands
  // them out from BytesRead on.
  platform::SharedBytes Data;

 private:
  bool Accepted(std::string_view text) const;
  // Keeps the body, reports it to the sink as fully available.
  platform::HRESULT Report(platform::SharedBytes body, platform::ProtocolSink* sink);

  TDynamicProtocol& registrar_;
};
