/*
 * Tests THttpClient against two kinds of local server: a recorder that captures each raw request,
 * and httplib servers with a handler per path. Each test makes one SendRequest or SendFile call
 * and checks the results right after it returns: StatusCode, ResponseText, Busy, StopResult and
 * the client's log lines. The fixture's helpers filter those log lines out of the system log. The
 * cases cover verbs and bodies, multipart uploads, callback order, redirects and large bodies,
 * refused connections, unusable URLs, cut-off transfers, user-agent persistence, the event loop
 * running during a wait, and certificate problems.
 */
#include "content/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "HttpTestServers.h"
#include "TestMachine.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing_support::ClosedPort;
using testing_support::LocalHttpServer;
using testing_support::SystemFixture;
using testing_support::WireRecorder;

namespace {

// The content type expected on every POST from SendRequest, including a POST with an empty body.
constexpr char kFormType[] = "application/x-www-form-urlencoded; charset=UTF-8";

// SystemFixture supplies LogMessages() and the test machine tm_ with its virtual clock and loop.
class HttpClientTest : public SystemFixture {
 protected:
  // The log lines the client wrote, from its first request on.
  std::vector<std::string> ClientLog() const {
    std::vector<std::string> lines;
    // rfind(x, 0) == 0 is a prefix test: "Send" marks a call's entry line and "-" marks a
    // callback, and every other log line is dropped.
    for (auto& m : LogMessages())
      if (m.rfind("Send", 0) == 0 || m.rfind("-", 0) == 0) lines.push_back(m);
    return lines;
  }
  size_t CountLines(const std::string& prefix) const {
    size_t n = 0;
    // The bool adds 0 or 1, so two "-OnStopBinding" lines give 2; the count covers the whole log
    // so far, not one request.
    for (auto& m : ClientLog()) n += m.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(HttpClientTest, RequestsCarryTheVerbBodyAndHeadersTheyShould) {
  WireRecorder wire;
  struct Case {
    std::string method, data;
    std::string request_line, content_type, body;
  } cases[] = {
      {"GET", "", "GET /r HTTP/1.1", "<none>", ""},
      {"POST", "a=1&b=%E3%81%82", "POST /r HTTP/1.1", kFormType, "a=1&b=%E3%81%82"},
      // The body of the request before is not sent again.
      {"POST", "", "POST /r HTTP/1.1", kFormType, ""},
      // A GET sends no body even when given data.
      {"GET", "q=1", "GET /r HTTP/1.1", "<none>", ""},
      // Methods other than POST go out as GET.
      {"post", "x", "GET /r HTTP/1.1", "<none>", ""},
  };
  THttpClient client;  // one client for all: state must not leak between requests
  // The header block carries its own CRLF and is checked on every request, so it must survive
  // every call.
  client.ExtraHeaders = "X-SID: s-42\r\n";
  // The index also checks that the recorder holds exactly i + 1 requests, i.e. each call sends
  // exactly one.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.method + " [" + c.data + "]");
    client.SendRequest(wire.Url("/r"), c.method, c.data);
    EXPECT_EQ(client.StatusCode, 200);
    EXPECT_EQ(client.ResponseText(), "ok");
    EXPECT_FALSE(client.Busy);
    auto requests = wire.requests();
    ASSERT_EQ(requests.size(), i + 1);
    auto& r = requests.back();
    // The request line is the head up to its first CRLF.
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), c.request_line);
    EXPECT_EQ(r.Header("Content-Type"), c.content_type);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.Header("X-SID"), "s-42");
    if (c.request_line.rfind("POST", 0) == 0) {
      // Only POSTs are checked for Content-Length; for the empty POST it must be "0".
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.body.size()));
    }
  }
}

TEST_F(HttpClientTest, MultipartPartArrivesByteExact) {
  WireRecorder wire;
  THttpClient client;
  client.ExtraHeaders = "X-SID: s-42\r\n";
  // The file bytes are built with an explicit length 3 so the embedded NUL is kept;
  // std::string("a\0c") alone would hold just "a".
  client.SendFile(wire.Url("/upload"), "file", {{"md5", "x"}}, std::string("a\0c", 3), "0.end");
  // Each delimiter is "--" plus this boundary, the closing one adds a trailing "--", and the
  // Content-Type header names it bare.
  const std::string b = "-----------------------3Y62N.7sd54.6q8zm";
  const std::string expected = "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"md5\"\r\n"
                               "\r\n"
                               "x\r\n"
                               "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"file\"; filename=\"0.end\"\r\n"
                               "Content-Type: text/plain\r\n"
                               "\r\n" +
                               std::string("a\0c", 3) + "\r\n--" + b + "--\r\n";
  auto requests = wire.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto& r = requests[0];
  EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), "POST /upload HTTP/1.1");
  EXPECT_EQ(r.body, expected);
  // The length counts the whole multipart body, NUL byte included.
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data; boundary=" + b);
  // The last header line goes out exactly as the client wrote it.
  EXPECT_EQ(r.Header("Connection"), "close#13#10");
  EXPECT_EQ(r.Header("X-SID"), "s-42");
  EXPECT_EQ(client.StatusCode, 200);
  EXPECT_EQ(client.ResponseText(), "ok");
  // The log reports the file's byte count, 3, not a string length cut at the NUL.
  EXPECT_THAT(ClientLog().front(),
              "SendFile: url=" + wire.Url("/upload") + ", name=file, filename=0.end, size=3");
}

TEST_F(HttpClientTest, EveryCallbackIsLoggedInOrderOnASuccessfulGet) {
  LocalHttpServer http;
  http.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hi", "application/octet-stream");
  });
  // Read before the call so the clock can be checked as unchanged afterwards.
  uint32_t before = tm_->clock().NowMs();
  THttpClient client;
  client.SendRequest(http.Url("/hello"), "GET", "");
  EXPECT_EQ(client.StatusCode, 200);
  EXPECT_EQ(client.ResponseText(), "hi");
  EXPECT_EQ(client.StopResult, "00000000");
  // The two-byte body is reported by two progress and data-available pairs, each with size 2,
  // between the response and the stop.
  EXPECT_THAT(ClientLog(), ElementsAre("SendRequest: url=" + http.Url("/hello") + ", method=GET, datasize=0",
                                       "-GetBindInfo", MatchesRegex("-OnStartBinding: pib=[0-9A-F]{8}"),
                                       "-BeginningTransaction", "-OnResponse: responsecode=200",
                                       "-OnProgress: progress=2, status=4", "-OnDataAvailable: size=2",
                                       "-OnProgress: progress=2, status=6", "-OnDataAvailable: size=2",
                                       "-OnStopBinding: result=00000000"));
  // The virtual clock waited for the transfer instead of running ahead.
  EXPECT_EQ(tm_->clock().NowMs(), before);
}

TEST_F(HttpClientTest, StatusAndBodyOfEveryAnswerComeBack) {
  LocalHttpServer http;
  // 6 << 20 is 6,291,456 bytes.
  const std::string big(6 << 20, 'z');  // more than the transfer buffers unread
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("missing", "text/plain");
  });
  http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  http.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/big"); });
  http.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  struct Case {
    std::string path;
    int status;
    const std::string* body;
  } cases[] = {{"/missing", 404, nullptr}, {"/big", 200, &big}, {"/moved", 200, &big}, {"/empty", 204, nullptr}};
  const std::string missing = "missing", empty;
  cases[0].body = &missing;
  cases[3].body = &empty;
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh client per case, so no response from an earlier case can carry over.
    THttpClient client;
    client.SendRequest(http.Url(c.path), "GET", "");
    EXPECT_EQ(client.StatusCode, c.status);
    // EXPECT_TRUE with the size streamed prints only a number on failure, not a 6 MB body.
    EXPECT_TRUE(client.ResponseText() == *c.body) << client.ResponseText().size();
  }
}

TEST_F(HttpClientTest, ARefusedConnectionEndsWithStatusZeroAndNoResponse) {
  THttpClient client;
  // A port nothing listens on, so the connection is refused.
  std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  client.SendRequest(url, "GET", "");
  EXPECT_EQ(client.StatusCode, 0);
  EXPECT_EQ(client.ResponseText(), "");
  // With no response received, Response stays null as well as the text being empty.
  EXPECT_EQ(client.Response, nullptr);
  EXPECT_FALSE(client.Busy);
  EXPECT_THAT(ClientLog(), ElementsAre("SendRequest: url=" + url + ", method=GET, datasize=0", "-GetBindInfo",
                                       MatchesRegex("-OnStartBinding: pib=[0-9A-F]{8}"), "-BeginningTransaction",
                                       "-OnStopBinding: result=800C0004"));
}

TEST_F(HttpClientTest, UrlsThatCannotBeFetchedEndInOneFailedStop) {
  struct Case {
    std::string url, result;
  } cases[] = {
      {"http://[127.0.0.1/x", "800C0002"},
      {"http://127.0.0.1:99999/x", "800C0002"},
      {"", "800C0002"},
      {"ftp://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "800C000D"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The log accumulates over the cases, so each case counts stops against a baseline taken
    // before its call.
    size_t stops = CountLines("-OnStopBinding");
    THttpClient client;
    // A POST with data is used so that even a request carrying a body fails without reaching a
    // response.
    client.SendRequest(c.url, "POST", "a=1");
    EXPECT_EQ(client.StatusCode, 0);
    EXPECT_EQ(client.ResponseText(), "");
    EXPECT_EQ(CountLines("-OnStopBinding"), stops + 1);
    // Port 99999 is above 65535, the highest TCP port, so it fails like the malformed and empty
    // URLs; the ftp scheme gives a different result.
    EXPECT_EQ(client.StopResult, c.result);
    // Checked across all cases at once: none of them may ever reach a response.
    EXPECT_EQ(CountLines("-OnResponse"), 0u);
  }
}

TEST_F(HttpClientTest, ATransferCutOffAfterTheResponseIsAFailure) {
  LocalHttpServer http;
  http.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // One 50,000-byte part is written and the provider then stops, so
                               // only half of the declared 100,000 bytes arrive.
                               if (offset >= 50000) return false;  // the connection drops here
                               std::string part(50000, 'p');
                               return sink.write(part.data(), part.size());
                             });
  });
  THttpClient client;
  client.SendRequest(http.Url("/cut"), "GET", "");
  EXPECT_EQ(CountLines("-OnResponse: responsecode=200"), 1u);
  EXPECT_EQ(client.StopResult, "800C0008");
  // Callers test for 200: a shortened body must not pass.
  EXPECT_EQ(client.StatusCode, 0);
  EXPECT_EQ(client.ResponseText(), "");
}

TEST_F(HttpClientTest, TheUserAgentHoldsForThisAndLaterTransfers) {
  LocalHttpServer http;
  std::vector<std::string> agents;
  // Handlers run on server threads, so the shared vector is guarded.
  std::mutex mu;
  http.server().Get("/ua", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    agents.push_back(req.get_header_value("User-Agent"));
    res.set_content("ok", "text/plain");
  });
  THttpClient plain;
  plain.SendRequest(http.Url("/ua"), "GET", "");
  THttpClient pack;
  pack.UserAgent = "REV Eruvor";
  pack.SendRequest(http.Url("/ua"), "GET", "");
  // This client never sets UserAgent, yet it must send the one set on the previous client, so the
  // setting outlives that instance.
  THttpClient later;
  later.SendRequest(http.Url("/ua"), "GET", "");
  ASSERT_EQ(agents.size(), 3u);
  EXPECT_NE(agents[0], "REV Eruvor");
  EXPECT_EQ(agents[1], "REV Eruvor");
  EXPECT_EQ(agents[2], "REV Eruvor");
}

TEST_F(HttpClientTest, TheLoopRunsWhileARequestWaits) {
  LocalHttpServer http;
  auto& loop = tm_->machine().loop();
  http.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    // The server answers only after the client's loop has run a task of ours.
    std::promise<void> ran;
    // The handler blocks until the client's loop runs this task, so the test would hang if the
    // loop did not run while SendRequest waits.
    loop.Post([&] { ran.set_value(); });
    ran.get_future().wait();
    res.set_content("late", "text/plain");
  });
  THttpClient client;
  client.SendRequest(http.Url("/slow"), "GET", "");
  EXPECT_EQ(client.ResponseText(), "late");
}

TEST_F(HttpClientTest, CertificateProblemsAreReportedAndAccepted) {
  // A server with a self-signed certificate, which makes the client report a security problem.
  LocalHttpServer https(testing_support::MakeSelfSignedTlsServer());
  https.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("sealed", "text/plain");
  });
  THttpClient client;
  client.SendRequest(https.Url("/secure"), "GET", "");
  EXPECT_EQ(client.StatusCode, 200);
  EXPECT_EQ(client.ResponseText(), "sealed");
  auto log = ClientLog();
  auto problem = std::find(log.begin(), log.end(), "-OnSecurityProblem: problem=00002F0D");
  auto response = std::find(log.begin(), log.end(), "-OnResponse: responsecode=200");
  EXPECT_NE(problem, log.end());
  // Iterator order shows the problem was logged before the response, and the transfer still went
  // on to status 200.
  EXPECT_LT(problem, response);
}

}  // namespace
