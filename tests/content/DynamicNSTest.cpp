/*
 * Exercises TDynamicProtocol and TDynamicNS through the test machine's URL fetcher. The fixture
 * registers the protocol for http on host cbt with command prefix cmd, serves files from
 * HttpResources and routes cmd paths to commands registered with CommandController. A probe
 * command records its parameters in a global and replies with their count, so each case can check
 * how the path and the POST body were split and decoded. Later tests call the protocol object's
 * entry points directly to check their return codes, and to check that a started transfer keeps
 * the bytes it began with.
 */
#include "content/DynamicNS_D3.h"

#include <gtest/gtest.h>

#include "TestMachine.h"
#include "commands/CommandControl.h"
#include "content/HttpResource.h"

using platform::BindInfo;
using testing_support::SystemFixture;

namespace {

// Written by the probe command, cleared in SetUp and set to a marker before each case.
std::vector<std::string> g_params;
void RecordParams(const TParamList& params, std::string& reply) {
  g_params = params.Items();
  // The reply carries the parameter count, for example ok:2 for two parameters.
  reply = "ok:" + std::to_string(params.Count());
}

class DynamicNSTest : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    CommandController->RegisterCommand("probe", RecordParams);
    DynamicProtocol->SetProtocol("http");
    DynamicProtocol->SetHost("cbt");
    DynamicProtocol->SetCommandPrefix("cmd");
    // Accepts every request by default. One test replaces the hook to refuse a resource.
    DynamicProtocol->OnAccept = [](const std::string&) { return true; };
    // Activated last, because the registrar texts are fixed while the protocol is active.
    DynamicProtocol->SetActive(true);
    HttpResources->Put("index.html", "<html>");
    g_params.clear();
  }
  platform::FetchResult Get(const std::string& url) {
    return tm_->machine().urlmon().Fetch(url, BindInfo{"GET", {}});
  }
  platform::FetchResult Post(const std::string& url, const std::string& body) {
    return tm_->machine().urlmon().Fetch(url, BindInfo{"POST", body});
  }
};

TEST_F(DynamicNSTest, ResourcesAreServedWithoutTheirQuery) {
  // The query is dropped before the resource is looked up.
  auto r = Get("http://cbt/index.html?x=1");
  EXPECT_TRUE(r.by_namespace);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "<html>");
  // An unknown resource is still handled by the namespace, but the fetch fails.
  auto missing = Get("http://cbt/none.html");
  EXPECT_TRUE(missing.by_namespace);
  EXPECT_FALSE(missing.ok);
  // Another host, or the host in capitals, goes to the default handling.
  EXPECT_FALSE(Get("http://CBT/index.html").by_namespace);
  EXPECT_FALSE(Get("http://example.test/index.html").by_namespace);
}

TEST_F(DynamicNSTest, CommandCallsAreSplitAndDecoded) {
  // Segments after the command name are split on slashes and on spaces, and are decoded after the
  // split. So %2F and a quoted segment keep a slash inside one parameter, and + becomes a space. A
  // trailing slash after a parameter adds an empty one, but directly after the name it adds
  // nothing. A POST body is split on commas and appended only when the name is followed by a
  // slash, and it is cut at an embedded NUL.
  struct Case {
    std::string url, body;
    bool post;
    std::vector<std::string> params;
  } cases[] = {
      {"http://cbt/cmd/probe", "", false, {}},
      {"http://cbt/cmd/probe/a%2Fb/c", "", false, {"a/b", "c"}},
      {"http://cbt/cmd/probe/a b", "", false, {"a", "b"}},
      {"http://cbt/cmd/probe/x+y/%e3%81%82", "", false, {"x y", "\xe3\x81\x82"}},
      {"http://cbt/cmd/probe/", "", false, {}},
      {"http://cbt/cmd/probe/a/", "", false, {"a", ""}},
      {"http://cbt/cmd/probe/\"a/b\"", "", false, {"a/b"}},
      {"http://cbt/cmd/probe", "x,y", true, {}},  // no slash after the name: body ignored
      {"http://cbt/cmd/probe/", "x,y%2Cz", true, {"x", "y,z"}},
      {"http://cbt/cmd/probe/p", "x,y", true, {"p", "x", "y"}},
      {"http://cbt/cmd/probe/", std::string("a,b\0,c", 6), true, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.body);
    // The marker shows whether the command ran: a case that never reaches the command leaves it in
    // place.
    g_params = {"untouched"};
    auto r = c.post ? Post(c.url, c.body) : Get(c.url);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "ok:" + std::to_string(c.params.size()));
    EXPECT_EQ(g_params, c.params);
  }
}

TEST_F(DynamicNSTest, AnUnknownCommandServesAnEmptyBody) {
  // An unknown command still succeeds, but with an empty body.
  auto r = Get("http://cbt/cmd/nosuch/1");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "");
}

TEST_F(DynamicNSTest, TheAcceptHookCanRefuse) {
  // Refusing the text index.html fails that resource, while the command URL, whose text differs,
  // is still served.
  DynamicProtocol->OnAccept = [](const std::string& text) { return text != "index.html"; };
  EXPECT_FALSE(Get("http://cbt/index.html").ok);
  EXPECT_TRUE(Get("http://cbt/cmd/probe/1").ok);
}

TEST_F(DynamicNSTest, ProtocolCallsAnswerAsTabled) {
  TDynamicNS ns(*DynamicProtocol);
  struct Sink : platform::ProtocolSink {
    void ReportData(uint32_t f, uint64_t p, uint64_t m) override { flags = f, progress = p, max = m; }
    void ReportResult(platform::HRESULT r) override { result = r; }
    uint32_t flags = 0;
    uint64_t progress = 0, max = 0;
    platform::HRESULT result = -1;
  } sink;
  BindInfo get;
  // Progress and maximum both equal the 6-byte length of the served body.
  EXPECT_EQ(ns.Start("http://cbt/index.html", &sink, &get, 0), platform::S_OK);
  EXPECT_EQ(sink.flags, 0x0Du);
  EXPECT_EQ(sink.progress, 6u);
  EXPECT_EQ(sink.max, 6u);
  EXPECT_EQ(sink.result, platform::S_OK);
  EXPECT_TRUE(ns.Started);
  char buf[4];
  uint32_t got = 0;
  // The first read fills all 4 bytes with S_OK. The second returns the remaining 2 with S_FALSE,
  // which marks the end, and BytesRead totals 6.
  EXPECT_EQ(ns.Read(buf, 4, &got), platform::S_OK);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(ns.Read(buf, 4, &got), platform::S_FALSE);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(ns.BytesRead, 6u);
  EXPECT_EQ(ns.Continue(), platform::S_OK);
  // Abort, Suspend, Resume and Seek are not implemented, while Continue, the locks and Terminate
  // succeed. Terminate also drops the sink.
  EXPECT_EQ(ns.Abort(0), platform::E_NOTIMPL);
  EXPECT_EQ(ns.Suspend(), platform::E_NOTIMPL);
  EXPECT_EQ(ns.Resume(), platform::E_NOTIMPL);
  EXPECT_EQ(ns.Seek(0, 0, nullptr), platform::E_NOTIMPL);
  EXPECT_EQ(ns.LockRequest(), platform::S_OK);
  EXPECT_EQ(ns.UnlockRequest(), platform::S_OK);
  EXPECT_EQ(ns.Terminate(), platform::S_OK);
  EXPECT_EQ(ns.Sink, nullptr);
  // Another host tells the caller to fall back to the default protocol handler.
  EXPECT_EQ(ns.Start("http://other/x", &sink, &get, 0), platform::INET_E_USE_DEFAULT_PROTOCOLHANDLER);
}

// A transfer in flight keeps the bytes it started with: a load that replaces
// the resource and an unload that removes it change only later requests.
TEST_F(DynamicNSTest, ATransferKeepsItsBytesWhileTheTableIsReplaced) {
  // The body is large, so a 1000-byte read leaves most of it still to come.
  std::string first(200000, 'a');
  HttpResources->Put("page.html", first);
  TDynamicNS ns(*DynamicProtocol);
  struct : platform::ProtocolSink {
    void ReportData(uint32_t, uint64_t, uint64_t) override {}
    void ReportResult(platform::HRESULT) override {}
  } sink;
  BindInfo get;
  ASSERT_EQ(ns.Start("http://cbt/page.html", &sink, &get, 0), platform::S_OK);
  std::string got(first.size(), '\0');
  uint32_t n = 0;
  ASSERT_EQ(ns.Read(got.data(), 1000, &n), platform::S_OK);

  // Replaces the resource from a folder and then clears the table while the transfer is still
  // open.
  tm_->temp().Write("site/page.html", std::string(200000, 'b'));
  ASSERT_TRUE(HttpResources->LoadFromFolder(tm_->temp().str() + "/site"));
  auto during = Get("http://cbt/page.html");
  HttpResources->Clear("");  // what unload does
  // The rest of the original bytes arrive in one read. It returns S_FALSE because the request is
  // larger than what remains.
  EXPECT_EQ(ns.Read(got.data() + 1000, static_cast<uint32_t>(first.size()), &n), platform::S_FALSE);
  EXPECT_EQ(got, first);
  EXPECT_EQ(during.body, std::string(200000, 'b'));  // also a body already handed out
  // New requests see the cleared table.
  EXPECT_FALSE(Get("http://cbt/page.html").ok);
  ns.Terminate();
}

TEST_F(DynamicNSTest, RegistrarTextsAreFixedWhileActive) {
  // While the protocol is active, SetHost is ignored. After deactivating, the namespace is
  // unregistered and a new host takes effect.
  DynamicProtocol->SetHost("other");
  EXPECT_EQ(DynamicProtocol->Host(), "cbt");
  DynamicProtocol->SetActive(false);
  EXPECT_FALSE(tm_->machine().urlmon().HasNameSpace("http"));
  DynamicProtocol->SetHost("other");
  EXPECT_EQ(DynamicProtocol->Host(), "other");
  TDynamicProtocol fresh;
  // A protocol that was never configured reports local.
  EXPECT_EQ(fresh.Protocol(), "local");
}

}  // namespace
