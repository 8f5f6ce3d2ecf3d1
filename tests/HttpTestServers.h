#pragma once
// HTTP servers on 127.0.0.1 for tests that run real transfers: a
// cpp-httplib server on an ephemeral port, and a recorder that keeps every
// request exactly as it arrived on the wire. Both serve on their own thread
// and stop when destroyed.

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A cpp-httplib server (plain, or TLS when given one) listening on
// 127.0.0.1. Add routes through server() before the first request.
class LocalHttpServer {
 public:
  LocalHttpServer();
  explicit LocalHttpServer(std::unique_ptr<httplib::Server> server);
  ~LocalHttpServer();
  httplib::Server& server() { return *server_; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for a TLS server).
  std::string Url(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  int port_ = -1;
  std::thread thread_;
};

// A TLS server with a freshly made self-signed certificate for "localhost".
std::unique_ptr<httplib::Server> MakeSelfSignedTlsServer();

// Keeps each request's head (request line and header lines, up to the empty
// line) and body as they arrived, and answers each with 200 and "ok".
class WireRecorder {
 public:
  struct Request {
    std::string head;
    std::string body;
    // The value of the first header line with this name (compared without
    // regard to case), or "<none>".
    std::string Header(const std::string& name) const;
  };

  WireRecorder();
  ~WireRecorder();
  std::string Url(const std::string& path) const;
  std::vector<Request> requests() const;

 private:
  void Serve();
  void Answer(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort();

}  // namespace testing_support
