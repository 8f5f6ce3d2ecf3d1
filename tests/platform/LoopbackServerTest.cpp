// The loopback server's framing of requests and answers, driven over a real
// socket on 127.0.0.1. Requests are taken off the server's thread through a
// queue the test waits on (bounded waits on events, never on time alone).

#include "platform/LoopbackServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

using platform::LoopbackServer;
using namespace std::string_literals;

namespace {

class LoopbackServerTest : public ::testing::Test {
 protected:
  LoopbackServerTest()
      : server_([this](LoopbackServer::Request r) {
          std::lock_guard lock(mu_);
          requests_.push_back(std::move(r));
          arrived_.notify_all();
        }) {}
  ~LoopbackServerTest() override {
    if (fd_ >= 0) close(fd_);
  }

  void Connect() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server_.port()));
    ASSERT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // The next request the server handed over.
  std::optional<LoopbackServer::Request> Next() {
    std::unique_lock lock(mu_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return !requests_.empty(); })) return {};
    LoopbackServer::Request r = std::move(requests_.front());
    requests_.pop_front();
    return r;
  }
  // What comes back until the server closes (or `bytes` have come).
  std::string Read(size_t bytes = SIZE_MAX) {
    std::string out;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    while (out.size() < bytes && poll(&p, 1, 10000) == 1) {
      ssize_t n = recv(fd_, buf, std::min(sizeof buf, bytes - out.size()), 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<LoopbackServer::Request> requests_;
  LoopbackServer server_;
  int fd_ = -1;
};

TEST_F(LoopbackServerTest, RequestsArriveWholeAndInOrderOnOneConnection) {
  Connect();
  // Two requests in one piece, and a body that comes in two.
  Send("GET /a?x=1 HTTP/1.1\r\nHost: cbt\r\nCookie:  k=v \r\n\r\nPOST http://cbt/b HTTP/1.1\r\nContent-Length: 6\r\n\r\nab");
  Send("\0cd\r"s);
  auto a = Next(), b = Next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->method, "GET");
  EXPECT_EQ(a->target, "/a?x=1");
  EXPECT_EQ(a->Header("cookie"), "k=v");
  EXPECT_EQ(a->body, "");
  EXPECT_EQ(b->method, "POST");
  EXPECT_EQ(b->target, "http://cbt/b");
  EXPECT_EQ(b->body, "ab\0cd\r"s);
  // Answers go out in the order given; the connection stays open.
  std::string first = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\none";
  ASSERT_TRUE(LoopbackServer::Reply(*a, 200, {{"Content-Type", "text/plain"}}, "one"));
  EXPECT_EQ(Read(first.size()), first);
  std::string big(100000, 'z');  // written apart from its head
  ASSERT_TRUE(LoopbackServer::Reply(*b, 200, {}, big));
  std::string second = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + big;
  EXPECT_EQ(Read(second.size()), second);
  // A head request's answer tells the length and carries no body: what
  // follows it is the next answer.
  Send("HEAD /c HTTP/1.1\r\n\r\nGET /d HTTP/1.1\r\n\r\n");
  auto c = Next(), d = Next();
  ASSERT_TRUE(c && d);
  ASSERT_TRUE(LoopbackServer::Reply(*c, 200, {}, "abc"));
  ASSERT_TRUE(LoopbackServer::Reply(*d, 200, {}, "D"));
  std::string both = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nD";
  EXPECT_EQ(Read(both.size()), both);
}

TEST_F(LoopbackServerTest, AFailedRequestGetsAnAnswerNoBrowserTakesAndEnds) {
  Connect();
  Send("GET /missing HTTP/1.1\r\n\r\n");
  auto r = Next();
  ASSERT_TRUE(r);
  LoopbackServer::Fail(*r);
  EXPECT_EQ(Read(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Length: 1\r\n\r\n");
}

TEST_F(LoopbackServerTest, InputThatIsNoRequestIsAnsweredAndTheConnectionEnds) {
  struct Case {
    const char* label;
    std::string input;
    const char* status;
  } cases[] = {
      {"no version", "GET /\r\n\r\n", "HTTP/1.1 400"},
      {"a header without a colon", "GET / HTTP/1.1\r\nHost cbt\r\n\r\n", "HTTP/1.1 400"},
      {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", "HTTP/1.1 400"},
      {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411"},
      {"a body too large", "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "HTTP/1.1 413"},
      {"a head without end", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'x'), "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Connect();
    Send(c.input);
    EXPECT_EQ(Read().substr(0, 12), c.status);  // and then the end
    close(fd_);
    fd_ = -1;
  }
  std::lock_guard lock(mu_);
  EXPECT_TRUE(requests_.empty());
}

}  // namespace
