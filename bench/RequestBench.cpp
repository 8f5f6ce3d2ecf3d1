// Requests through the namespace handler: a resource of a given size and a
// command call with parameters, as the page host issues them. A resource
// request is timed beside its reference in the same run, a bare lookup in a
// std::map of the same paths and a copy of the bytes into a string of their
// own; the ratio is the cost of the request path over that.

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

#include "app/Singletons.h"
#include "commands/CommandControl.h"
#include "content/DynamicNS_D3.h"
#include "content/HttpResource.h"
#include "platform/Machine.h"

namespace {

struct Site {
  Site() : machine(platform::Machine::CreateVirtual()), scope(*machine) {
    CreateUnitSingletons();
    DynamicProtocol->SetProtocol("http");
    DynamicProtocol->SetHost("cbt");
    DynamicProtocol->SetCommandPrefix("cmd");
    DynamicProtocol->SetActive(true);
  }
  ~Site() { FreeUnitSingletons(); }
  std::unique_ptr<platform::Machine> machine;
  platform::MachineScope scope;
};

// Processor time of this thread: the machine may be shared, the ratio should
// not depend on that.
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The reference for `iterations` requests: seconds of processor time.
double LookupAndCopy(const std::map<std::string, std::string>& site, int64_t iterations) {
  double t0 = ThreadSeconds();
  for (int64_t i = 0; i < iterations; ++i) {
    std::string body = site.find("index.html")->second;
    benchmark::DoNotOptimize(body.data());
  }
  return ThreadSeconds() - t0;
}

void BM_Resource(benchmark::State& state) {
  Site site;
  std::map<std::string, std::string> reference;
  for (int i = 0; i < 2000; ++i) {
    std::string path = "item/T" + std::to_string(i) + "/q.txt";
    HttpResources->Put(path, "x");
    reference[path] = "x";
  }
  std::string page(static_cast<size_t>(state.range(0)), 'a');
  HttpResources->Put("index.html", page);
  reference["index.html"] = page;
  double t0 = ThreadSeconds();
  for (auto _ : state) {
    auto r = site.machine->urlmon().Fetch("http://cbt/index.html?x=1", {});
    benchmark::DoNotOptimize(r.body.data());
  }
  double client = ThreadSeconds() - t0;
  double bare = LookupAndCopy(reference, state.iterations());
  double n = static_cast<double>(state.iterations());
  state.counters["client_ns"] = client / n * 1e9;
  state.counters["lookup_copy_ns"] = bare / n * 1e9;
  state.counters["ratio"] = client / bare;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Resource)->Arg(1024)->Arg(1 << 20);

void BM_CommandCall(benchmark::State& state) {
  Site site;
  HttpResources->Put("item/a", "1");
  for (auto _ : state) {
    auto r = site.machine->urlmon().Fetch("http://cbt/cmd/checkresource/item%2Fa/%22q%22/x+y", {});
    benchmark::DoNotOptimize(r.body.data());
  }
}
BENCHMARK(BM_CommandCall);

}  // namespace

BENCHMARK_MAIN();
