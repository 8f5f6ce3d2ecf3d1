// Downloads a 64 MiB body from a server on 127.0.0.1, through THttpClient
// (worker thread, callbacks through the message loop, the pull loop in
// 8192-byte blocks, a log line per callback) and through libcurl alone into
// memory, in turns within one run. The ratio of the two rates is the cost of
// the client's layering.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "content/HttpClient.h"
#include "log/Logger.h"
#include "platform/Machine.h"

namespace {

constexpr size_t kBodySize = 64u << 20;

// Serves /big: kBodySize bytes in 256 KiB writes.
class BodyServer {
 public:
  BodyServer() : body_(kBodySize, 'b') {
    server_.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body_.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(body_.data() + offset, std::min<size_t>(length, 256u << 10));
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~BodyServer() {
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big"; }

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
};

BodyServer& Server() {
  static BodyServer server;
  return server;
}

// One download through THttpClient; false when it did not bring the body.
bool ClientDownload() {
  THttpClient client;
  client.SendRequest(Server().Url(), "GET", "");
  return client.StatusCode == 200 && client.ResponseText().size() == kBodySize;
}

size_t Append(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The reference: one download by libcurl alone into a string.
bool CurlDownload() {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, Server().Url().c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return code == CURLE_OK && body.size() == kBodySize;
}

double Seconds(bool (*download)(), bool& ok) {
  auto t0 = std::chrono::steady_clock::now();
  ok = download() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration downloads through the client and through libcurl alone,
// one after the other, so that both meet the same load of the machine;
// `throughput` is the client's rate over libcurl's.
void BM_Download(benchmark::State& state) {
  auto machine = platform::Machine::CreateReal();
  platform::MachineScope scope(*machine);
  auto log_folder = std::filesystem::temp_directory_path() / ("tessera-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(log_folder);
  TLog log;
  log.Open(log_folder.string() + "/", "log");
  Log = &log;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  double client = 0, curl = 0;
  for (auto _ : state) {
    bool ok = true;
    client += Seconds(&ClientDownload, ok);
    curl += Seconds(&CurlDownload, ok);
    if (!ok) state.SkipWithError("bad download");
  }
  Log = nullptr;
  log.Close();
  std::filesystem::remove_all(log_folder);
  double n = static_cast<double>(state.iterations());
  state.counters["client_ms"] = client / n * 1e3;
  state.counters["curl_ms"] = curl / n * 1e3;
  state.counters["throughput"] = curl / client;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kBodySize));
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
