// Round trips through the Chromium page host in a real headless browser:
// command calls made by the page with fetch, answered by a namespace handler
// that replies as the command bridge does, and ExecScript calls from the
// client.
//
// A command's round trip is timed beside its reference in the same run: a
// second page of the same browser makes the same calls to a bare loopback
// server that answers on its own thread at once (no message loop, no page
// key, no namespace handler). The two pages take turns in rounds, so that a
// busy moment of a shared machine falls on both; each figure is the median
// of all its round trips, and the ratio is client over reference.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "TestSite.h"
#include "platform/ChromiumBrowser.h"
#include "platform/ChromiumHost.h"
#include "platform/LoopbackServer.h"

namespace {

using namespace platform;

constexpr int kRounds = 10;
constexpr int kTripsPerRound = 100;
constexpr char kReply[] = "1234-5678";

const char kPage[] = R"HTML(<!DOCTYPE html><html><body><script>
async function roundTrips(n) {
  var times = [];
  for (var i = 0; i < n; i++) {
    var start = performance.now();
    await (await fetch('/cmd/localcode')).text();
    times.push(performance.now() - start);
  }
  return times;
}
</script></body></html>)HTML";

struct Bench {
  Bench() : machine(Machine::CreateReal()), scope(*machine) {
    site = std::make_unique<testing_support::TestSite>(
        machine->urlmon(), std::map<std::string, std::string>{{"index.html", kPage}},
        [](const std::string&, const std::vector<std::string>&) { return std::string(kReply); });
    // The reference answers from its own thread, with the same page and reply.
    bare = std::make_unique<LoopbackServer>([](LoopbackServer::Request request) {
      std::string body = request.target == "/index.html" ? kPage : kReply;
      LoopbackServer::Reply(request, 200, {{"Cache-Control", "no-store"}}, body);
    });
    host = ChromiumHost::Start(*machine);
    client = Open("http://cbt/index.html");
    reference = Open("http://127.0.0.1:" + std::to_string(bare->port()) + "/index.html");
  }
  std::unique_ptr<ChromiumBrowser> Open(const std::string& url) {
    auto browser = host->NewBrowser();
    browser->Navigate(url);
    machine->loop().RunUntil([&] { return browser->loads() >= 1; });
    return browser;
  }
  // One round of the page's calls: the time of each, in milliseconds.
  void Round(ChromiumBrowser& page, std::vector<double>& times) {
    auto result = host->Call(page.session(), "Runtime.evaluate",
                             {{"expression", "roundTrips(" + std::to_string(kTripsPerRound) + ")"},
                              {"awaitPromise", true},
                              {"returnByValue", true}});
    for (const auto& t : result["result"]["value"]) times.push_back(t.get<double>());
  }

  std::unique_ptr<Machine> machine;
  MachineScope scope;
  std::unique_ptr<testing_support::TestSite> site;
  std::unique_ptr<LoopbackServer> bare;
  std::unique_ptr<ChromiumHost> host;
  std::unique_ptr<ChromiumBrowser> client;
  std::unique_ptr<ChromiumBrowser> reference;
};

Bench* TheBench() {
  static Bench* bench = new Bench();  // one browser for the program's life
  return bench;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? -1 : times[times.size() / 2];
}

void BM_PageFetchCommand(benchmark::State& state) {
  Bench* b = TheBench();
  for (auto _ : state) {
    std::vector<double> client, reference;
    for (int round = 0; round < kRounds; ++round) {
      b->Round(*b->client, client);
      b->Round(*b->reference, reference);
    }
    state.counters["client_ms"] = Median(client);
    state.counters["bare_server_ms"] = Median(reference);
    state.counters["ratio"] = Median(client) / Median(reference);
  }
}
BENCHMARK(BM_PageFetchCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExecScript(benchmark::State& state) {
  Bench* b = TheBench();
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < kRounds * kTripsPerRound; ++i) {
      auto start = std::chrono::steady_clock::now();
      b->client->ExecScript("window.counter = (window.counter || 0) + 1", "JavaScript");
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_ms"] = Median(times);
  }
}
BENCHMARK(BM_ExecScript)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
