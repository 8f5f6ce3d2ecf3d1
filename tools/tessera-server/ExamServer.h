#pragma once
// A small exam server for development, tests and the demo.
//
// GET /<path> serves the file <path> below the pack folder (never a file
// outside it); when a session id is configured, only to requests that carry
// the header "X-SID: <id>" (others get 403).
//
// POST (any path) receives result uploads in parts, as the client sends them:
// a multipart form with the field "md5" and one file part whose file name is
// the part's index, "0", "1", ... and "<n>.end" for the last. Each part's md5
// must match its bytes and the parts must come in order from one client to
// one path; the part named <n>.end completes the image, which is stored in
// the upload folder as upload-<k>.dat. Every answer is a JSON object whose
// member "result" is "success" or "failure" (with the reason in "error");
// the answer to the last part also names the stored file in "stored".
//
// Owns its listening socket and worker threads. Start/Stop from one thread;
// requests are handled on the server's workers, under one lock.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ExamServerOptions {
  std::string pack_folder;
  std::string upload_folder;
  std::string session_id;        // empty: downloads are not checked
  std::string host = "127.0.0.1";
  int port = 0;                  // 0: any free port
  uint64_t max_upload = uint64_t{1} << 30;  // bytes per assembled image
  std::function<void(const std::string&)> log;  // one line per event; may be empty
};

class ExamServer {
 public:
  explicit ExamServer(ExamServerOptions options);
  ~ExamServer();
  ExamServer(const ExamServer&) = delete;
  ExamServer& operator=(const ExamServer&) = delete;

  // Binds and serves on a background thread until Stop or destruction;
  // returns the port, or -1 when it cannot bind.
  int Start();
  // Binds, tells `on_bound` the port, and serves on the calling thread for
  // as long as the process runs; false when it cannot bind.
  bool Run(const std::function<void(int port)>& on_bound);
  void Stop();
  int port() const { return port_; }

 private:
  struct Assembly {
    uint64_t next = 0;
    std::string image;
  };

  bool Bind();
  void Log(const std::string& line);
  void ServePack(const httplib::Request& req, httplib::Response& res);
  void ReceivePart(const httplib::Request& req, httplib::Response& res);
  // Stores a whole image; the stored file's name.
  std::string Store(const std::string& image);

  ExamServerOptions options_;
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> finished_{false};  // the accept loop has ended
  int port_ = -1;
  std::mutex mu_;
  std::map<std::string, Assembly> uploads_;  // key: client address + path
  uint64_t stored_ = 0;
};

// The command line of tessera-server: --packs DIR --uploads DIR [--port N]
// [--bind ADDR] [--sid ID] [--max-upload-mib N]. Serves until stopped.
int RunExamServer(const std::vector<std::string>& args);
