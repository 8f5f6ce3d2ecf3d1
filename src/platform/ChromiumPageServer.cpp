#include "platform/ChromiumPageServer.h"

#include <cstdio>
#include <ctime>
#include <random>

#include "platform/ChromiumProcess.h"
#include "platform/Text.h"
#include "platform/VirtualHost.h"

namespace platform {

namespace {

constexpr char kKeyCookie[] = "tessera_key";

// Content types by extension; other paths get none and the browser works
// the type out from the data, as it does for any server that sends none.
const char* ContentType(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  std::string ext = LowerAscii(name.substr(dot + 1));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"},      {"htm", "text/html"},         {"js", "text/javascript"},
      {"css", "text/css"},        {"json", "application/json"}, {"xml", "text/xml"},
      {"txt", "text/plain"},      {"png", "image/png"},         {"gif", "image/gif"},
      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},       {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},   {"ico", "image/x-icon"},      {"woff", "font/woff"},
      {"woff2", "font/woff2"},    {"ttf", "font/ttf"},          {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},       {"mp4", "video/mp4"},         {"pdf", "application/pdf"},
  };
  for (auto& [e, type] : kTypes)
    if (ext == e) return type;
  return nullptr;
}

// 128 bits from the system's random source, as hex.
std::string RandomKey() {
  std::random_device source;
  std::string key;
  char digits[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(source()));
    key += digits;
  }
  return key;
}

// True when a Cookie header holds `name`=`value` among its pairs.
bool HasCookie(const std::string& header, const std::string& name, const std::string& value) {
  std::string wanted = name + "=" + value;
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    size_t b = header.find_first_not_of(' ', start);
    if (b != std::string::npos && b < end && header.compare(b, end - b, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

ChromiumPageServer::ChromiumPageServer(Machine& machine, std::function<void()> arrived)
    : machine_(machine), arrived_(std::move(arrived)), key_(RandomKey()) {
  try {
    server_ = std::make_unique<LoopbackServer>([this](LoopbackServer::Request r) { Receive(std::move(r)); });
  } catch (const std::runtime_error& e) {
    throw ChromiumError(std::string("the page server did not start: ") + e.what());
  }
}

ChromiumPageServer::~ChromiumPageServer() { server_.reset(); }

std::vector<std::string> ChromiumPageServer::Route(bool locked) const {
  std::string self = "127.0.0.1:" + std::to_string(server_->port());
  // The browser's network work runs in its own process: no further hop per
  // request.
  std::string in_process = "--enable-features=NetworkServiceInProcess2";
  if (locked) return {"--proxy-server=http://" + self, "--proxy-bypass-list=<-loopback>", in_process};
  return {std::string("--host-resolver-rules=MAP ") + kVirtualHost + " " + self, in_process};
}

nlohmann::json ChromiumPageServer::KeyCookie() const {
  // Kept until a day from now: the browser drops a session's cookies when
  // its last page closes, and the client may open another page then.
  double expires = static_cast<double>(std::time(nullptr)) + 24 * 3600;
  return {{"name", kKeyCookie}, {"value", key_},      {"url", VirtualSiteRoot()},
          {"path", "/"},        {"httpOnly", true},   {"expires", expires}};
}

void ChromiumPageServer::Receive(LoopbackServer::Request request) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(request));
  }
  arrived_();
}

bool ChromiumPageServer::Pending() {
  std::lock_guard lock(mu_);
  return !queue_.empty();
}

std::optional<LoopbackServer::Request> ChromiumPageServer::Take() {
  std::lock_guard lock(mu_);
  if (queue_.empty()) return std::nullopt;
  LoopbackServer::Request request = std::move(queue_.front());
  queue_.pop_front();
  return request;
}

std::string ChromiumPageServer::Admit(LoopbackServer::Request& request,
                                      const std::function<void(const std::string&)>& refused) {
  // "/path" for the host itself, "http://host/path" sent to it as a proxy,
  // "host:port" for a tunnel.
  std::string url = request.target.rfind('/', 0) == 0 ? "http://" + request.Header("Host") + request.target
                                                       : request.target;
  if (url.rfind(VirtualSiteRoot(), 0) != 0) {
    // The browser's own services ask for tunnels all the time: telling of
    // each would bury the page's refusals in the log.
    if (request.method != "CONNECT") refused("a request was refused (" + url.substr(0, 200) + ")");
    LoopbackServer::Refuse(request);
    return "";
  }
  if (!HasCookie(request.Header("Cookie"), kKeyCookie, key_)) {
    LoopbackServer::Refuse(request);  // not this run's browser
    return "";
  }
  return url;
}

void ChromiumPageServer::Answer(LoopbackServer::Request& request, const std::string& url) {
  BindInfo bind;
  bind.verb = request.method;
  bind.body = std::move(request.body);
  FetchResult result;
  try {
    result = machine_.urlmon().Fetch(url, bind);
  } catch (const std::exception&) {
    result = FetchResult{};  // the request ends without data
  }
  if (!result.ok) return LoopbackServer::Fail(request);
  LoopbackServer::Headers headers = {{"Cache-Control", "no-store"}};
  if (const char* type = ContentType(url)) headers.emplace_back("Content-Type", type);
  LoopbackServer::Reply(request, 200, headers, result.body);
}

}  // namespace platform
