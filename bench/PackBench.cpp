// Resource packs: building, saving and loading a pack of many items (half
// text-like, half incompressible), each beside the same bytes put through
// plain zlib (default level) and AES-128 ECB in one run.
//
// The default run is small (20 MiB in 200 items) so that it stays quick; set
// TESSERA_PACK_BENCH_MIB=200 for the full 200 MiB in 2,000 items. Loads also
// report the peak of heap bytes held during the load (operator new, counted
// here), against the image size plus twice the item bytes.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>

#include "content/HttpResource.h"
#include "content/ResourcePack.h"
#include "platform/Machine.h"

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void Count(int64_t delta) {
  int64_t now = g_live += delta;
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  Count(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

const TAesKey kKey = TCrypto::DefaultKey();

size_t BenchMiB() {
  const char* env = std::getenv("TESSERA_PACK_BENCH_MIB");
  size_t mib = env ? std::strtoul(env, nullptr, 10) : 0;
  return mib ? mib : 20;
}

// mib MiB of item data in mib * 10 items; even items text-like, odd items
// random bytes.
struct Fixture {
  Fixture() : machine(platform::Machine::CreateVirtual()), scope(*machine) {
    size_t mib = BenchMiB(), count = mib * 10;
    size_t item_size = (mib << 20) / count;
    std::mt19937_64 random(42);
    const char* words[] = {"exam ", "typing ", "question ", "answer ", "<div class=\"item\">", "</div>\r\n",
                           "Excel ", "Word ", "result ", "0123 ", "candidate ", "score="};
    for (size_t i = 0; i < count; ++i) {
      std::string data;
      data.reserve(item_size + 32);
      if (i % 2 == 0) {
        while (data.size() < item_size) data += words[random() % std::size(words)];
        data.resize(item_size);
      } else {
        data.resize(item_size);
        for (size_t k = 0; k + 8 <= item_size; k += 8) {
          uint64_t v = random();
          std::memcpy(data.data() + k, &v, 8);
        }
      }
      item_bytes += data.size();
      pack.AddItem("item/T" + std::to_string(i) + "/data.bin", data);
    }
    // The payload as the pack lays it out, for the plain runs.
    auto u32 = [&](uint32_t v) { payload.append(reinterpret_cast<const char*>(&v), 4); };
    u32(static_cast<uint32_t>(pack.Count()));
    for (auto& item : pack.Items) u32(static_cast<uint32_t>(item.Name.size())), payload += item.Name;
    for (auto& item : pack.Items) u32(static_cast<uint32_t>(item.Data.size())), payload += item.Data;
    image = pack.BuildImage(kKey);
    file = (std::filesystem::temp_directory_path() / ("tessera-packbench-" + std::to_string(getpid()) + ".dat"))
               .string();
    pack.SaveToFile(file, kKey);
  }
  ~Fixture() { std::filesystem::remove(file); }

  std::unique_ptr<platform::Machine> machine;
  platform::MachineScope scope;
  TResourcePack pack;
  size_t item_bytes = 0;
  std::string payload, image, file;
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void Cipher(std::string& bytes, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey.data(), nullptr, encrypt);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int out = 0;
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  EVP_CipherUpdate(ctx, p, &out, p, static_cast<int>(bytes.size()));
  EVP_CIPHER_CTX_free(ctx);
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().item_bytes));
}

// Each benchmark makes the shared data before its timed loop.
void BM_PackBuild(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(f.pack.BuildImage(kKey).data());
  SetBytes(state);
}

void BM_PlainDeflateEncrypt(benchmark::State& state) {
  const std::string& payload = Data().payload;
  for (auto _ : state) {
    uLongf len = compressBound(payload.size());
    std::string out(len + 4 + 16, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data() + 4), &len, reinterpret_cast<const Bytef*>(payload.data()),
              payload.size(), Z_DEFAULT_COMPRESSION);
    out.resize((len + 4 + 15) / 16 * 16);
    Cipher(out, true);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

void BM_PackSave(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) f.pack.SaveToFile(f.file, kKey);
  SetBytes(state);
}

void BM_PackLoad(benchmark::State& state) {
  Fixture& f = Data();
  int64_t peak = 0;
  for (auto _ : state) {
    int64_t before = g_live.load();
    g_peak = before;
    std::string image = f.image;  // the copy stands for the bytes read from a file
    TResourcePack pack = TResourcePack::CreateFromStream(std::move(image), kKey);
    peak = std::max(peak, g_peak.load() - before);
    if (pack.LoadFailed || pack.Count() != f.pack.Count()) state.SkipWithError("load failed");
  }
  SetBytes(state);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["image_MiB"] = static_cast<double>(f.image.size()) / (1 << 20);
  state.counters["items_MiB"] = static_cast<double>(f.item_bytes) / (1 << 20);
  state.counters["peak_vs_image+2items"] = static_cast<double>(peak) / (f.image.size() + 2.0 * f.item_bytes);
}

void BM_PackLoadFile(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    TResourcePack pack = TResourcePack::CreateFromFile(f.file, kKey);
    if (pack.LoadFailed) state.SkipWithError("load failed");
  }
  SetBytes(state);
}

void BM_PlainDecryptInflate(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    std::string image = f.image;
    Cipher(image, false);
    uint32_t raw = 0;
    std::memcpy(&raw, image.data(), 4);
    std::string payload(raw, '\0');
    uLongf len = raw;
    uLong src = image.size() - 4;
    uncompress2(reinterpret_cast<Bytef*>(payload.data()), &len, reinterpret_cast<const Bytef*>(image.data() + 4),
                &src);
    benchmark::DoNotOptimize(payload.data());
  }
  SetBytes(state);
}

}  // namespace

// Packs of many small items, read and installed into the table of served
// resources: the read and the install timed apart in processor time of the
// thread, the time per payload byte, and the peak heap per item of the two
// together, in all and beyond the image and payload bytes. Two shapes at two
// sizes (10^5 and 10^6 items; TESSERA_PACK_BENCH_ITEMS overrides the
// larger), so that the time per byte and the bytes per item show whether a
// load grows in proportion to the pack:
// - scattered: shuffled short names, so that the install has to sort;
// - shared key: one short name and names that agree in their first 72
//   bytes, a hostile pack whose names the install's radix key cannot tell
//   apart, so that it compares them whole.
// The install should take no more than twice the read.
enum Shape { kScattered = 0, kSharedKey = 1 };

struct SmallItems {
  SmallItems(Shape shape, size_t count) : machine(platform::Machine::CreateVirtual()), scope(*machine) {
    TResourcePack pack;
    std::mt19937_64 random(7);
    const std::string shared = "item/" + std::string(64, 'x') + "/";
    if (shape == kSharedKey) pack.AddItem("a", "first");
    for (size_t i = 1; pack.Items.size() < count; ++i) {
      std::string number = std::to_string(random() % (count * 10));
      pack.AddItem((shape == kScattered ? "item/" : shared) + number + ".txt", std::to_string(i));
    }
    for (const TPackItem& item : pack.Items) payload += 8 + item.Name.size() + item.Data.size();
    image = pack.BuildImage(kKey);
    items = count;
  }
  std::unique_ptr<platform::Machine> machine;
  platform::MachineScope scope;
  std::string image;
  size_t items = 0;
  size_t payload = 4;  // the count field, then each item's two lengths, name and data
};

// Processor time of this thread: the machine may be shared, the ratio of
// install to read should not depend on that.
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One pack at a time, made for the run that needs it: the large ones take a
// few hundred MiB.
SmallItems& SmallData(Shape shape, size_t count) {
  static std::unique_ptr<SmallItems> data;
  static Shape made = kScattered;
  if (!data || data->items != count || made != shape) {
    data.reset();
    data = std::make_unique<SmallItems>(shape, count);
    made = shape;
  }
  return *data;
}

size_t LargeCount() {
  const char* env = std::getenv("TESSERA_PACK_BENCH_ITEMS");
  return env && std::strtoul(env, nullptr, 10) ? std::strtoul(env, nullptr, 10) : 1000000;
}

void BM_PackReadAndInstallSmallItems(benchmark::State& state) {
  size_t count = state.range(1) ? static_cast<size_t>(state.range(1)) : LargeCount();
  SmallItems& f = SmallData(static_cast<Shape>(state.range(0)), count);
  double read_s = 0, install_s = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    int64_t before = g_live.load();
    g_peak = before;
    auto t0 = ThreadSeconds();
    TResourcePack pack = TResourcePack::CreateFromStream(std::string(f.image), kKey);
    auto t1 = ThreadSeconds();
    THttpResources table;
    table.Install(std::move(pack));
    auto t2 = ThreadSeconds();
    peak = std::max(peak, g_peak.load() - before);
    read_s += t1 - t0;
    install_s += t2 - t1;
    if (pack.LoadFailed || table.Count() == 0) state.SkipWithError("load failed");
  }
  double n = static_cast<double>(state.iterations()), items = static_cast<double>(f.items);
  state.counters["items"] = items;
  state.counters["read_ms"] = read_s / n * 1000;
  state.counters["install_ms"] = install_s / n * 1000;
  state.counters["install_vs_read"] = install_s / read_s;
  state.counters["ns_per_payload_byte"] = (read_s + install_s) / n * 1e9 / static_cast<double>(f.payload);
  state.counters["peak_bytes_per_item"] = static_cast<double>(peak) / items;
  state.counters["beyond_bytes_per_item"] =
      (static_cast<double>(peak) - static_cast<double>(f.image.size() + f.payload)) / items;
}

BENCHMARK(BM_PackBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDeflateEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackLoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDecryptInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackReadAndInstallSmallItems)
    ->ArgNames({"shape", "items"})
    ->Args({kScattered, 100000})
    ->Args({kScattered, 0})
    ->Args({kSharedKey, 100000})
    ->Args({kSharedKey, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_MAIN();
