#include "platform/ConsoleHost.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/Text.h"

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Information: return "information";
    case DialogKind::Warning: return "warning";
    case DialogKind::Error: return "error";
    case DialogKind::Question: return "question";
  }
  return "information";
}

}  // namespace

ConsoleHost::ConsoleHost(Machine& machine, Browser& browser, int in_fd, int out_fd)
    : machine_(machine), browser_(browser), in_fd_(in_fd), out_fd_(out_fd) {
  browser_.AddObserver(this);
  machine_.shell().SetPresenter([this](const DialogRecord& d) {
    Json j;
    j["event"] = "dialog";
    j["kind"] = KindName(d.kind);
    j["caption"] = d.caption;
    j["text"] = d.text;
    j["result"] = d.result;
    Emit(Dump(j));
  });
}

ConsoleHost::~ConsoleHost() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  machine_.shell().SetPresenter(nullptr);
  browser_.RemoveObserver(this);
}

void ConsoleHost::Start() {
  machine_.loop().BeginExternal();  // input may arrive at any time
  reader_ = std::thread([this] { ReadLoop(); });
}

void ConsoleHost::ReadLoop() {
  std::string pending;
  char buf[65536];
  while (!stop_) {
    struct pollfd p{in_fd_, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mu_);
    if (n <= 0) {
      if (!pending.empty()) lines_.push_back(pending);
      eof_ = true;
    } else {
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        lines_.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
    }
    machine_.loop().Post([this] { Pump(); });
    if (eof_) break;
  }
  machine_.loop().EndExternal();
}

void ConsoleHost::Pump() {
  while (!waiting_ && !finished_) {
    std::string line;
    {
      std::lock_guard lock(mu_);
      if (lines_.empty()) {
        if (eof_) Finish();
        return;
      }
      line = std::move(lines_.front());
      lines_.pop_front();
    }
    Handle(line);
  }
}

void ConsoleHost::Finish() {
  finished_ = true;
  machine_.loop().Quit();
}

void ConsoleHost::Run() {
  machine_.loop().RunUntil([this] { return finished_ || machine_.loop().QuitRequested(); });
}

void ConsoleHost::Handle(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  auto error = [this](const std::string& message) {
    Json j;
    j["event"] = "error";
    j["message"] = message;
    Emit(Dump(j));
  };
  Json in = Json::parse(line, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return error("malformed line: " + line);
  try {
    if (in.contains("get") && in["get"].is_string()) {
      std::string url = in["get"];
      Respond(url, browser_.Request(url, BindInfo{"GET", {}}));
    } else if (in.contains("post") && in["post"].is_string()) {
      std::string url = in["post"];
      std::string body = in.contains("body") && in["body"].is_string() ? in["body"].get<std::string>() : "";
      Respond(url, browser_.Request(url, BindInfo{"POST", body}));
    } else if (in.contains("wait") && in["wait"].is_number_unsigned()) {
      waiting_ = true;
      machine_.loop().RunFor(in["wait"].get<uint32_t>());
      waiting_ = false;
    } else if (in.contains("quit")) {
      Finish();
    } else {
      error("unknown line: " + line);
    }
  } catch (const std::exception& e) {
    waiting_ = false;
    error(e.what());
  }
}

void ConsoleHost::Respond(const std::string& url, const FetchResult& result) {
  Json j;
  j["event"] = "response";
  j["url"] = url;
  j["ok"] = result.ok;
  if (IsValidUtf8(result.body))
    j["body"] = result.body;
  else
    j["base64"] = Base64Encode(result.body);
  Emit(Dump(j));
}

void ConsoleHost::Emit(const std::string& json_line) {
  std::string line = json_line + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(out_fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the driver went away; nothing to tell
    done += static_cast<size_t>(n);
  }
}

void ConsoleHost::OnNavigate(const std::string& url) {
  Json j;
  j["event"] = "navigate";
  j["url"] = url;
  Emit(Dump(j));
}

void ConsoleHost::OnScript(const std::string& text) {
  Json j;
  j["event"] = "script";
  j["text"] = text;
  Emit(Dump(j));
}

}  // namespace platform
