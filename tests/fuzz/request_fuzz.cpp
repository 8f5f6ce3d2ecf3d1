// The request path: a URL on the virtual site and, for a POST, its body,
// through the namespace handler to the command controller. The input is
// "<flag byte><url>\n<body>"; an odd flag byte makes it a POST.
// Properties: the handler never throws; a command URL reaches the controller
// with exactly the parameters ParseCommandCall gives, each URL-decoded; a
// handler's error becomes the reply "false"; the reply is read back whole.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "commands/CommandControl.h"
#include "content/DynamicNS_D3.h"
#include "platform/Text.h"

namespace {

std::vector<std::string> g_seen;

// "echo" replies with its parameters joined; "third" reads a parameter that
// may not be there, as handlers do.
void Echo(const TParamList& params, std::string& reply) {
  g_seen = params.Items();
  for (auto& p : params.Items()) reply += p + "|";
}
void Third(const TParamList& params, std::string& reply) { reply = params[2]; }

struct Sink : platform::ProtocolSink {
  void ReportData(uint32_t, uint64_t progress, uint64_t max) override { FUZZ_CHECK(progress == max); }
  void ReportResult(platform::HRESULT) override {}
};

TDynamicProtocol& Registrar() {
  static TDynamicProtocol* registrar = [] {
    auto* r = new TDynamicProtocol();
    r->SetHost("cbt");
    r->SetCommandPrefix("cmd");
    auto* controller = new TCommandController();
    controller->RegisterCommand("echo", Echo);
    controller->RegisterCommand("third", Third);
    CommandController = controller;
    r->OnCommand = [controller](const std::string& name, const std::vector<std::string>& params, std::string& reply) {
      controller->Execute(name, params, reply);
    };
    return r;
  }();
  return *registrar;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t newline = input.find('\n');
  platform::BindInfo bind;
  if (data[0] & 1) bind.verb = "POST";
  if (newline != std::string::npos) bind.body = input.substr(newline + 1);
  std::string url = "http://cbt/cmd/" + input.substr(0, newline);

  CommandCall call;
  FUZZ_NO_THROW(call = ParseCommandCall(url.substr(15), &bind));
  FUZZ_CHECK(call.name.find('/') == std::string::npos);

  g_seen.clear();
  TDynamicNS ns(Registrar());
  Sink sink;
  platform::HRESULT hr = platform::E_FAIL;
  FUZZ_NO_THROW(hr = ns.Start(url, &sink, &bind, 0));
  FUZZ_CHECK(hr == platform::S_OK);
  std::string reply;
  char buffer[97];
  uint32_t got = 0;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    platform::HRESULT r = ns.Read(buffer, sizeof buffer, &got);
    reply.append(buffer, got);
    if (r != platform::S_OK) break;
  }
  ns.Terminate();
  if (platform::SameText(call.name, "echo")) {
    FUZZ_CHECK(g_seen == call.params);
    std::string joined;
    for (auto& p : call.params) joined += p + "|";
    FUZZ_CHECK(reply == joined);
  } else if (platform::SameText(call.name, "third")) {
    FUZZ_CHECK(call.params.size() >= 3 ? reply == call.params[2] : reply == "false");
  } else {
    FUZZ_CHECK(reply.empty());
  }
  return 0;
}
