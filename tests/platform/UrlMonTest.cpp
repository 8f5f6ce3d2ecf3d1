/*
 * Runs pull transfers through the machine's urlmon layer against a local HTTP server that sends
 * one chunk and then stalls. A Recorder takes the client's callbacks, noting each call and its
 * thread, and can abort from inside the data callback. The tests check the order of the callbacks,
 * that each one runs on the thread driving the loop, that closing the machine drops a transfer
 * without further calls, and how OpenPullStream and the session options treat bad arguments.
 */
#include "platform/UrlMon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "HttpTestServers.h"
#include "TestMachine.h"

using namespace platform;
using testing::ElementsAre;
using testing_support::LocalHttpServer;
using testing_support::TestMachine;

namespace {

// Records the calls a transfer makes, and on which thread.
class Recorder : public BindStatusCallback, public HttpNegotiate {
 public:
  HRESULT OnStartBinding(uint32_t, Binding* b) override {
    Note("start");
    binding = b;
    return S_OK;
  }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return E_NOTIMPL; }
  HRESULT OnProgress(uint32_t, uint32_t, uint32_t status, const std::string&) override {
    Note("progress " + std::to_string(status));
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT r, const std::string&) override {
    Note("stop");
    result = r;
    stopped = true;
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t* bindf, BindInfo*) override {
    Note("bindinfo");
    *bindf = BINDF_ASYNCHRONOUS | BINDF_PULLDATA;
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t, uint32_t, StgMedium* medium) override {
    Note("data");
    char buf[100];
    uint32_t got;
    while (medium->stream->Read(buf, sizeof buf, &got), got > 0) body.append(buf, got);
    if (on_data) on_data(*this);
    return S_OK;
  }
  HRESULT OnObjectAvailable() override { return S_OK; }
  HttpNegotiate* QueryHttpNegotiate() override { return this; }
  HRESULT BeginningTransaction(const std::string&, const std::string&, uint32_t, std::string*) override {
    Note("begin");
    return S_OK;
  }
  HRESULT OnResponse(uint32_t code, const std::string&, const std::string&, std::string*) override {
    Note("response " + std::to_string(code));
    return S_OK;
  }

  void Note(const std::string& call) {
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
  }

  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  Binding* binding = nullptr;
  std::string body;
  std::function<void(Recorder&)> on_data;
  bool stopped = false;
  HRESULT result = S_OK;
};

// Sends one chunk and then holds the connection open until released.
class EndlessServer {
 public:
  EndlessServer() {
    http.server().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
        // Offset 0 sends the five bytes; any later call blocks until released is set and then
        // returns false, which ends the response.
        if (offset == 0) return sink.write("first", 5);
        std::unique_lock lock(mu);
        cv.wait(lock, [this] { return released; });
        return false;
      });
    });
  }
  // Setting released under the lock and notifying lets every blocked handler return.
  ~EndlessServer() {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  LocalHttpServer http;  // stops after the destructor has released its handlers
};

TEST(UrlMonTest, AbortEndsATransferThatNeverFinishes) {
  TestMachine tm;
  EndlessServer server;
  Recorder recorder;
  // Aborting from inside the data callback must still lead to a stop call carrying E_ABORT.
  recorder.on_data = [](Recorder& r) { r.binding->Abort(); };
  auto& urlmon = tm.machine().urlmon();
  ASSERT_EQ(urlmon.OpenPullStream(server.http.Url("/endless"), &recorder), S_OK);
  EXPECT_EQ(urlmon.RunningTransfers(), 1u);
  // Callbacks are delivered by the machine's loop, which runs on this thread until the stop has
  // arrived.
  ASSERT_TRUE(tm.machine().loop().RunUntil([&] { return recorder.stopped; }));
  EXPECT_EQ(recorder.result, E_ABORT);
  EXPECT_EQ(recorder.body, "first");
  EXPECT_THAT(recorder.calls,
              ElementsAre("bindinfo", "start", "begin", "response 200", "progress 4", "data", "stop"));
  // Every callback, the server's response included, must run on the test's own thread.
  for (auto id : recorder.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(urlmon.RunningTransfers(), 0u);
}

TEST(UrlMonTest, ClosingTheLayerEndsRunningTransfersWithoutFurtherCalls) {
  // The server and the recorder are declared before the machine, so both outlive it while the
  // handler is still stalled.
  EndlessServer server;
  Recorder recorder;
  {
    TestMachine tm;
    tm.machine().urlmon().OpenPullStream(server.http.Url("/endless"), &recorder);
    ASSERT_TRUE(tm.machine().loop().RunUntil([&] { return !recorder.body.empty(); }));
  }
  // Closing the layer ends the transfer without an OnStopBinding, so data stays the last call.
  EXPECT_FALSE(recorder.stopped);
  EXPECT_EQ(recorder.calls.back(), "data");
}

TEST(UrlMonTest, ANullCallbackIsRefused) {
  TestMachine tm;
  // A null callback is refused with E_INVALIDARG, and no transfer is counted.
  EXPECT_EQ(tm.machine().urlmon().OpenPullStream("http://127.0.0.1/", nullptr), E_INVALIDARG);
  EXPECT_EQ(tm.machine().urlmon().RunningTransfers(), 0u);
}

TEST(UrlMonTest, OnlyTheUserAgentIsASessionOption) {
  TestMachine tm;
  auto& urlmon = tm.machine().urlmon();
  EXPECT_EQ(urlmon.SetSessionOption(URLMON_OPTION_USERAGENT, "REV Eruvor"), S_OK);
  EXPECT_EQ(urlmon.SessionOption(URLMON_OPTION_USERAGENT), "REV Eruvor");
  // Any other option number is refused with E_INVALIDARG.
  EXPECT_EQ(urlmon.SetSessionOption(0x10000002, "x"), E_INVALIDARG);
}

}  // namespace
