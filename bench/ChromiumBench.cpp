// Round trips through the Chromium page host in a real headless browser:
// command calls made by the page with fetch, answered by a namespace handler
// that replies as the command bridge does, and ExecScript calls from the
// client. Each benchmark reports the median of 500 round trips.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "TestSite.h"
#include "platform/ChromiumBrowser.h"
#include "platform/ChromiumHost.h"

namespace {

using namespace platform;

constexpr int kRoundTrips = 500;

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
        [](const std::string&, const std::vector<std::string>&) { return std::string("1234-5678"); });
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
    state.counters["median_ms"] = result["result"].value("value", -1.0);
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
