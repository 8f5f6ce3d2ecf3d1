/*
 * Runs test HTTP servers on the loopback interface. LocalHttpServer binds a cpp-httplib server to
 * an ephemeral port and runs its accept loop on a thread. WireRecorder is a bare socket server
 * that handles one connection at a time: it reads the head and body, stores them under a mutex and
 * replies "ok". MakeSelfSignedTlsServer supplies a TLS server for LocalHttpServer, and ClosedPort
 * gives a port that is freed right after it is bound.
 */
#include "HttpTestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testing_support {

namespace {

// A TCP socket bound to 127.0.0.1 on an ephemeral port; returns the port.
int BindLoopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reports the chosen port.
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

LocalHttpServer::LocalHttpServer() : LocalHttpServer(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
  if (dynamic_cast<httplib::SSLServer*>(server_.get())) scheme_ = "https";
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
  // The socket already listens: requests queue until the thread accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LocalHttpServer::~LocalHttpServer() {
  // stop() only takes effect once the accept loop runs.
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::unique_ptr<httplib::Server> MakeSelfSignedTlsServer() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // Version value 2 stands for an X.509 v3 certificate.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour before now, so a small clock difference does not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // The issuer equals the subject: the certificate is signed with its own key.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  auto server = std::make_unique<httplib::SSLServer>(cert, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return server;
}

std::string WireRecorder::Request::Header(const std::string& name) const {
  size_t start = head.find("\r\n");
  // The request line is skipped first, and each pass reads one header line. For "GET /
  // HTTP/1.1\r\nHost: a", start is 14 and line_start 16, so "a" comes back; the last line has no
  // CRLF, so end is npos and the loop stops.
  while (start != std::string::npos && start + 2 < head.size()) {
    size_t line_start = start + 2;
    size_t end = head.find("\r\n", line_start);
    std::string line = head.substr(line_start, end == std::string::npos ? std::string::npos : end - line_start);
    size_t colon = line.find(':');
    if (colon != std::string::npos && SameTextAscii(line.substr(0, colon), name)) {
      size_t value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end;
  }
  return "<none>";
}

WireRecorder::WireRecorder() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  port_ = BindLoopback(listen_fd_);
  listen(listen_fd_, 16);
  thread_ = std::thread([this] { Serve(); });
}

WireRecorder::~WireRecorder() {
  // The failed accept makes Serve return, so the join can end; the descriptor is closed only after
  // that.
  shutdown(listen_fd_, SHUT_RDWR);  // wakes the accept
  thread_.join();
  close(listen_fd_);
}

std::string WireRecorder::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<WireRecorder::Request> WireRecorder::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void WireRecorder::Serve() {
  for (;;) {
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    Answer(fd);
    close(fd);
  }
}

void WireRecorder::Answer(int fd) {
  std::string data;
  char buf[65536];
  size_t head_end;
  // Reads until the blank line that ends the head; bytes after it in the same reads begin the
  // body. A peer that closes first leaves no record.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
  }
  Request request{data.substr(0, head_end), data.substr(head_end + 4)};
  std::string length = request.Header("Content-Length");
  // Without Content-Length, the body is only what arrived along with the head.
  size_t expected = length == "<none>" ? 0 : std::stoul(length);
  while (request.body.size() < expected) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // A peer that closes early still has its partial body recorded.
    if (n <= 0) break;
    request.body.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mu_);
    requests_.push_back(request);
  }
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test process.
  send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

int ClosedPort() {
  // Nothing listened on the socket and it is closed, so connections to the port are refused until
  // something else binds it.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = BindLoopback(fd);
  close(fd);
  return port;
}

}  // namespace testing_support
