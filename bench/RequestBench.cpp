// Requests through the namespace handler: a resource of a given size and a
// command call with parameters, as the page host issues them.

#include <benchmark/benchmark.h>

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

void BM_Resource(benchmark::State& state) {
  Site site;
  for (int i = 0; i < 2000; ++i) HttpResources->Put("item/T" + std::to_string(i) + "/q.txt", "x");
  HttpResources->Put("index.html", std::string(static_cast<size_t>(state.range(0)), 'a'));
  for (auto _ : state) {
    auto r = site.machine->urlmon().Fetch("http://cbt/index.html?x=1", {});
    benchmark::DoNotOptimize(r.body.data());
  }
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
