// Round trips through the Chromium page host in a real headless browser:
// command calls made by the page with fetch, answered by a namespace handler
// that replies as the command bridge does, and ExecScript calls from the
// client. Each benchmark reports the median of 500 round trips.
//
// The command round trip is timed beside its reference in the same run: a
// bare DevTools client on the same interception (a browser of its own, one
// page, each paused request answered at once on the bench's thread with the
// same page and reply, no message loop, no namespace handler).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "TestSite.h"
#include "platform/ChromiumBrowser.h"
#include "platform/ChromiumHost.h"
#include "platform/PipeRecords.h"
#include "platform/Text.h"

namespace {

using namespace platform;

constexpr int kRoundTrips = 500;
constexpr char kReply[] = "1234-5678";

const char kPage[] = R"HTML(<!DOCTYPE html><html><body><script>
async function roundTrips(n) {
  var times = [];
  for (var i = 0; i < n; i++) {
    var start = performance.now();
    await (await fetch('/cmd/localcode')).text();
    times.push(performance.now() - start);
  }
  times.sort(function (a, b) { return a - b; });
  return times[Math.floor(n / 2)];
}
</script></body></html>)HTML";

struct Bench {
  Bench() : machine(Machine::CreateReal()), scope(*machine) {
    site = std::make_unique<testing_support::TestSite>(
        machine->urlmon(), std::map<std::string, std::string>{{"index.html", kPage}},
        [](const std::string&, const std::vector<std::string>&) { return std::string(kReply); });
    host = ChromiumHost::Start(*machine);
    browser = host->NewBrowser();
    browser->Navigate("http://cbt/index.html");
    machine->loop().RunUntil([this] { return browser->loads() >= 1; });
  }
  std::unique_ptr<Machine> machine;
  MachineScope scope;
  std::unique_ptr<testing_support::TestSite> site;
  std::unique_ptr<ChromiumHost> host;
  std::unique_ptr<ChromiumBrowser> browser;
};

// The reference: the protocol on the pipe and nothing else.
class BareClient {
 public:
  using Json = nlohmann::json;
  BareClient() : process_(ChromiumOptions{}, true), input_(process_.from_browser(), '\0') {
    std::string target = Call("", "Target.createTarget", {{"url", "about:blank"}}).value("targetId", "");
    session_ = Call("", "Target.attachToTarget", {{"targetId", target}, {"flatten", true}}).value("sessionId", "");
    Call(session_, "Page.enable", Json::object());
    Json pattern = {{"urlPattern", "http://cbt/*"}, {"requestStage", "Request"}};
    Call(session_, "Fetch.enable", {{"patterns", Json::array({pattern})}});
    Call(session_, "Page.navigate", {{"url", "http://cbt/index.html"}});
    while (!loaded_) Take(-1);
  }
  // The page's median round trip over `n` calls, in milliseconds.
  double RoundTrips(int n) {
    Json result = Call(session_, "Runtime.evaluate",
                       {{"expression", "roundTrips(" + std::to_string(n) + ")"}, {"awaitPromise", true},
                        {"returnByValue", true}});
    return result["result"].value("value", -1.0);
  }

 private:
  int Write(const std::string& session, const std::string& method, const Json& params) {
    Json msg = {{"id", ++next_id_}, {"method", method}, {"params", params}};
    if (!session.empty()) msg["sessionId"] = session;
    std::string text = msg.dump();
    text.push_back('\0');
    WriteAll(process_.to_browser(), text);
    return next_id_;
  }
  Json Call(const std::string& session, const std::string& method, const Json& params) {
    int id = Write(session, method, params);
    Json reply;
    while (!Take(id, &reply)) {
    }
    return reply.contains("result") ? reply["result"] : Json::object();
  }
  // Reads what has come, answering paused requests; true once the reply to
  // `id` is in `reply`.
  bool Take(int id, Json* reply = nullptr) {
    bool got = false;
    auto outcome = input_.Read([&](std::string_view record) {
      Json msg = Json::parse(record, nullptr, false);
      if (msg.is_discarded()) return;
      if (msg.value("id", 0) == id && reply) {
        *reply = std::move(msg);
        got = true;
      } else if (msg.value("method", "") == "Fetch.requestPaused") {
        const Json& p = msg["params"];
        std::string url = p["request"].value("url", "");
        std::string body = url == "http://cbt/index.html" ? kPage : kReply;
        Write(session_, "Fetch.fulfillRequest",
              {{"requestId", p.value("requestId", "")}, {"responseCode", 200}, {"body", Base64Encode(body)}});
      } else if (msg.value("method", "") == "Page.loadEventFired") {
        loaded_ = true;
      }
    });
    if (outcome == PipeRecords::Outcome::Ended) throw ChromiumError("the reference browser ended");
    return got;
  }

  ChromiumProcess process_;
  PipeRecords input_;
  std::string session_;
  int next_id_ = 0;
  bool loaded_ = false;
};

Bench* TheBench() {
  static Bench* bench = new Bench();  // one browser for the program's life
  return bench;
}

void BM_PageFetchCommand(benchmark::State& state) {
  Bench* b = TheBench();
  for (auto _ : state) {
    auto result = b->host->Call(b->browser->session(), "Runtime.evaluate",
                                {{"expression", "roundTrips(" + std::to_string(kRoundTrips) + ")"},
                                 {"awaitPromise", true},
                                 {"returnByValue", true}});
    double client = result["result"].value("value", -1.0);
    double bare = BareClient().RoundTrips(kRoundTrips);
    state.counters["client_ms"] = client;
    state.counters["bare_devtools_ms"] = bare;
    state.counters["ratio"] = client / bare;
  }
}
BENCHMARK(BM_PageFetchCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExecScript(benchmark::State& state) {
  Bench* b = TheBench();
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < kRoundTrips; ++i) {
      auto start = std::chrono::steady_clock::now();
      b->browser->ExecScript("window.counter = (window.counter || 0) + 1", "JavaScript");
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
  }
}
BENCHMARK(BM_ExecScript)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
