#include "platform/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/Text.h"

namespace platform {

namespace {

// A head that grows past 64 KiB without its blank line is refused as too large instead of being
// waited for.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 512u * 1024 * 1024;

// Only the codes this server sends get their phrase; any other gets "Status".
const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    default: return "Status";
  }
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

class LoopbackServer::Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // Closing in the destructor ties the socket to the last shared pointer, held either by the
  // server thread's list or by a request.
  ~Connection() { close(fd_); }
  int fd() const { return fd_; }
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a peer that has gone into an error return instead of
      // SIGPIPE; an error or a zero-byte send returns false.
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // No more requests on this connection: the reading side sees its end.
  void End() { shutdown(fd_, SHUT_RDWR); }
  std::string input;  // read and not yet a whole request (the server thread's)

 private:
  int fd_;
};

namespace {

enum class Parse { Incomplete, Done, Bad, TooLarge, Unsupported };

// Takes one whole request off the front of `input`.
Parse TakeRequest(std::string& input, LoopbackServer::Request& out) {
  // The head ends at the first blank line, and the body starts four bytes after it.
  size_t head_end = input.find("\r\n\r\n");
  if (head_end == std::string::npos) return input.size() > kMaxHead ? Parse::TooLarge : Parse::Incomplete;
  std::string_view head(input.data(), head_end);
  size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  // The request line needs two distinct spaces and a version beginning "HTTP/1.": "GET /a
  // HTTP/1.1" gives method "GET" and target "/a", and because sp2 is the last space, spaces inside
  // the target stay with it.
  if (sp1 == std::string_view::npos || sp2 == sp1 || line.substr(sp2 + 1).rfind("HTTP/1.", 0) != 0) return Parse::Bad;
  LoopbackServer::Request request;
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  // A head that holds only the request line has no fields.
  size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view field = head.substr(pos, end - pos);
    size_t colon = field.find(':');
    // A field line without a colon, or with an empty name, makes the whole request bad.
    if (colon == std::string_view::npos || colon == 0) return Parse::Bad;
    request.headers.emplace_back(std::string(field.substr(0, colon)), Trim(field.substr(colon + 1)));
    pos = end + 2;
  }
  // Any Transfer-Encoding, chunked included, is answered 411, since only bodies sized by
  // Content-Length are read.
  if (!request.Header("Transfer-Encoding").empty()) return Parse::Unsupported;
  size_t length = 0;
  std::string declared = request.Header("Content-Length");
  if (!declared.empty()) {
    // Only digits, at most 12 of them, so stoull can neither throw nor overflow; "-1" or "5x" is
    // bad, and an empty value counts as no body.
    if (declared.find_first_not_of("0123456789") != std::string::npos || declared.size() > 12) return Parse::Bad;
    length = std::stoull(declared);
    if (length > kMaxBody) return Parse::TooLarge;
  }
  size_t body_start = head_end + 4;
  // Waits for the whole declared body; bytes past it stay in input as the start of the next
  // request.
  if (input.size() - body_start < length) return Parse::Incomplete;
  request.body = input.substr(body_start, length);
  input.erase(0, body_start + length);
  out = std::move(request);
  return Parse::Done;
}

int Listen(int& port) {
  // Port 0 lets the system choose; getsockname then reads back the port it chose.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("no socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::string why = std::strerror(errno);
    close(fd);
    throw std::runtime_error("no port on 127.0.0.1: " + why);
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

std::string LoopbackServer::Request::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameText(n, std::string(name))) return v;
  return "";
}

LoopbackServer::LoopbackServer(Handler on_request) : on_request_(std::move(on_request)) {
  listener_ = Listen(port_);
  // The listener is closed here because a constructor that throws runs no destructor.
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    close(listener_);
    throw std::runtime_error(std::string("no pipe: ") + std::strerror(errno));
  }
  // The thread starts last, once the listener and the pipe both exist.
  thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
  char stop = 1;
  // One byte is enough, since any event on the pipe ends Run; the write is retried only on EINTR.
  while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  // The join comes before the closes so that Run never polls a closed descriptor.
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void LoopbackServer::Run() {
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<pollfd> fds;
  for (;;) {
    // Rebuilt on every pass: index 0 is the pipe, 1 the listener and i + 2 connection i, the
    // layout the loop below relies on.
    fds.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
    for (const auto& c : connections) fds.push_back({c->fd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // On return, the connections still in the list go with it, and each socket closes unless a
    // request still holds it.
    if (fds[0].revents) return;
    std::vector<std::shared_ptr<Connection>> open;
    for (size_t i = 0; i < connections.size(); ++i) {
      // Any event, POLLHUP or POLLERR included, leads to a read, and a connection whose read ends
      // or fails, or whose request was bad, is left out of open.
      if (fds[i + 2].revents && !ReadRequests(connections[i])) continue;
      open.push_back(std::move(connections[i]));
    }
    if (fds[1].revents & POLLIN) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // answers are written in pieces
        open.push_back(std::make_shared<Connection>(fd));
      }
    }
    connections = std::move(open);
  }
}

bool LoopbackServer::ReadRequests(const std::shared_ptr<Connection>& c) {
  char buf[65536];
  ssize_t n = recv(c->fd(), buf, sizeof buf, MSG_DONTWAIT);
  // A wakeup with nothing to read leaves the connection open.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // Zero bytes is the peer's end of stream.
  if (n <= 0) return false;
  c->input.append(buf, static_cast<size_t>(n));
  for (;;) {
    Request request;
    switch (TakeRequest(c->input, request)) {
      case Parse::Incomplete:
        return true;
      case Parse::Done:
        request.connection = c;
        // Several requests that arrive in one read each go to the handler, in order.
        on_request_(std::move(request));
        continue;
      case Parse::Bad:
        request.connection = c;
        // The error answer tells the client to close; returning false drops the connection from
        // the poll list.
        Reply(request, 400, {{"Connection", "close"}}, "");
        return false;
      case Parse::TooLarge:
        request.connection = c;
        Reply(request, 413, {{"Connection", "close"}}, "");
        return false;
      case Parse::Unsupported:
        request.connection = c;
        Reply(request, 411, {{"Connection", "close"}}, "");
        return false;
    }
  }
}

bool LoopbackServer::Reply(const Request& request, int status, const Headers& headers, std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (request.method == "HEAD") return request.connection->Write(head);  // the length only
  // A small answer goes in one piece; a large body is not copied behind its head.
  if (body.size() <= 16 * 1024) {
    head.append(body);
    return request.connection->Write(head);
  }
  return request.connection->Write(head) && request.connection->Write(body);
}

void LoopbackServer::Fail(const Request& request) {
  // Two lengths that disagree: the browser drops the answer as a network
  // error, and never sends again a request that got an answer.
  request.connection->Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Length: 1\r\n\r\n");
  request.connection->End();
}

void LoopbackServer::Refuse(const Request& request) {
  Reply(request, 403, {{"Connection", "close"}}, "");
  // Shutting down both directions makes the next poll report the connection, whose read then sees
  // the end, so no further request is taken from it.
  request.connection->End();
}

}  // namespace platform
