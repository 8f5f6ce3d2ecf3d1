#pragma once
// ChromiumPageServer: where the Chromium page host's browser gets what its
// pages ask of the exam's host ("http://cbt/"): a loopback server of the
// client that the browser reaches for that host (Route), answered through
// UrlMon (the registered namespace handler).
//
// Only the browser of this run may use it: the browser holds a cookie with
// a key drawn for the run (KeyCookie, script cannot read it), and a request
// without the key is refused. An exam run's browser sends every request
// here, as to its proxy, so that whatever leaves the exam's host is refused
// and told of.
//
// Requests arrive on the server's thread and wait in a queue; `arrived` is
// called then (on that thread) so that the host wakes up and takes them on
// the user-interface thread: Take, Admit, Answer.
//
// Ownership: the Chromium host. Thread: user-interface thread, except
// Pending (any thread).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/LoopbackServer.h"
#include "platform/Machine.h"

namespace platform {

class ChromiumPageServer {
 public:
  // Raises ChromiumError when no port can be had.
  ChromiumPageServer(Machine& machine, std::function<void()> arrived);
  ~ChromiumPageServer();

  // The browser's flags that send the exam's host here (`locked`: every
  // request, also for loopback addresses).
  std::vector<std::string> Route(bool locked) const;
  // The cookie (Storage.setCookies) that lets the browser's requests in.
  nlohmann::json KeyCookie() const;

  int port() const { return server_->port(); }
  bool Pending();
  std::optional<LoopbackServer::Request> Take();
  // The address a request asks for, when it may be answered; empty when it
  // was refused: without the key (another program), or for somewhere else
  // than the exam's host (told to `refused`, except tunnels for "https:").
  std::string Admit(LoopbackServer::Request& request, const std::function<void(const std::string&)>& refused);
  // Answers with what the namespace handler gives for `url` (the body and a
  // content type from the path's extension), or fails the request when it
  // gives no data.
  void Answer(LoopbackServer::Request& request, const std::string& url);

 private:
  void Receive(LoopbackServer::Request request);

  Machine& machine_;
  std::function<void()> arrived_;
  std::string key_;
  std::mutex mu_;
  std::deque<LoopbackServer::Request> queue_;
  std::unique_ptr<LoopbackServer> server_;  // last: its thread stops first
};

}  // namespace platform
