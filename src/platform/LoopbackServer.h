#pragma once
// LoopbackServer: a small HTTP/1.1 server on 127.0.0.1 (a port the system
// picks) for the page host's browser, which reaches the exam's host through
// it. It only reads and frames requests; what they mean, and whether they
// are let in, is its owner's business.
//
// A thread of its own accepts connections and reads requests (a request
// line, headers, a body of Content-Length bytes; connections kept open for
// the next request) and hands each complete request to the handler given at
// construction, on that thread. The answer is written by whoever holds the
// request, from any thread, with Reply or Refuse; the connection reads its
// next request only after that (the browser sends one at a time on a
// connection anyway).
//
// Requests are read in both forms a browser sends: "/path" with a Host
// header, and "http://host/path" when the server acts as the browser's
// proxy (also "CONNECT host:port", which a proxy that serves no tunnels
// refuses).
//
// Ownership: the owner; the destructor stops the thread, and requests still
// held elsewhere keep their connection open until they are dropped.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class LoopbackServer {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  class Connection;

  struct Request {
    std::string method;
    std::string target;  // as sent: "/path?query", "http://host/path", "host:port"
    Headers headers;
    std::string body;
    // The value of a header (names compared without case); empty if absent.
    std::string Header(std::string_view name) const;
    std::shared_ptr<Connection> connection;
  };
  using Handler = std::function<void(Request request)>;

  // Listens and starts the thread; raises std::runtime_error when no port
  // can be had.
  explicit LoopbackServer(Handler on_request);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }

  // Answers with a status and a body (Content-Length added); the connection
  // stays open for the next request. False when the browser has gone.
  static bool Reply(const Request& request, int status, const Headers& headers, std::string_view body);
  // Ends the request without an answer the browser could use, so that the
  // page sees a failed request (not an error page or a status) and the
  // browser does not send it again; the connection closes.
  static void Fail(const Request& request);
  // Answers "403 Forbidden" and closes the connection.
  static void Refuse(const Request& request);

 private:
  void Run();
  // Reads what came on a connection and hands on the requests it completes;
  // false when the connection is over.
  bool ReadRequests(const std::shared_ptr<Connection>& c);

  Handler on_request_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // written to stop the thread
  std::thread thread_;
};

}  // namespace platform
