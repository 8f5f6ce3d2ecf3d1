/*
 * An HTTP server for exam sessions, built on cpp-httplib. GET serves files from the pack folder.
 * POST receives a result upload in numbered parts and stores the assembled bytes in the upload
 * folder. Uploads in progress live in uploads_, keyed by client address and path and guarded by
 * mu_. Each part carries an MD5 and must arrive in order from 0, and the part whose name ends in
 * ".end" completes the upload. Start serves on a background thread and Stop ends it; Run serves on
 * the caller's thread.
 */
#include "ExamServer.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"

namespace fs = std::filesystem;

namespace {

// Requests over 1 MiB are refused by the server.
constexpr size_t kMaxRequest = 1 << 20;  // a part is 16 KiB; the form adds little
// A cap on the number of uploads being assembled at once.
constexpr size_t kMaxOpenUploads = 256;

// Builds {"result":"success"|"failure","error":…} and adds "stored" only when it is non-empty.
std::string Answer(bool ok, const std::string& error, const std::string& stored = "") {
  std::string json = std::string("{\"result\":\"") + (ok ? "success" : "failure") + "\",\"error\":\"" + error + "\"";
  if (!stored.empty()) json += ",\"stored\":\"" + stored + "\"";
  return json + "}";
}

// The part's index from its file name ("7" or "7.end"); false when the name
// is neither.
bool ParsePartName(const std::string& name, uint64_t& index, bool& last) {
  // For example, "7.end" gives index 7 with last set, and "12" gives index 12 without it. The
  // 18-digit limit keeps the index below 10^18, which fits in uint64_t.
  std::string digits = name;
  last = digits.ends_with(".end");
  if (last) digits.resize(digits.size() - 4);
  if (digits.empty() || digits.size() > 18) return false;
  index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

ExamServer::ExamServer(ExamServerOptions options) : options_(std::move(options)) {
  server_.set_payload_max_length(kMaxRequest);
  // Every path goes to the same two handlers.
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { ServePack(req, res); });
  server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { ReceivePart(req, res); });
}

ExamServer::~ExamServer() { Stop(); }

bool ExamServer::Bind() {
  // Port 0 binds any free port and records the port that was chosen. A failed bind leaves port_ at
  // 0 or below.
  if (options_.port == 0)
    port_ = server_.bind_to_any_port(options_.host);
  else
    port_ = server_.bind_to_port(options_.host, options_.port) ? options_.port : -1;
  return port_ > 0;
}

int ExamServer::Start() {
  if (!Bind()) return -1;
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    // Set when the loop returns, so Stop cannot spin forever if listening ended on its own.
    finished_ = true;
  });
  return port_;
}

bool ExamServer::Run(const std::function<void(int port)>& on_bound) {
  if (!Bind()) return false;
  if (on_bound) on_bound(port_);
  // Blocks until the server is stopped.
  return server_.listen_after_bind();
}

void ExamServer::Stop() {
  // Only a server begun with Start has a thread to end.
  if (!thread_.joinable()) return;
  // A stop before the accept loop runs would be lost: wait for it to start.
  while (!server_.is_running() && !finished_) std::this_thread::yield();
  server_.stop();
  thread_.join();
}

void ExamServer::Log(const std::string& line) {
  if (options_.log) options_.log(line);
}

void ExamServer::ServePack(const httplib::Request& req, httplib::Response& res) {
  // The session id is checked only when one is configured.
  if (!options_.session_id.empty() && req.get_header_value("X-SID") != options_.session_id) {
    Log("GET " + req.path + ": 403 (session id)");
    res.status = 403;
    return;
  }
  // The path is never taken out of the pack folder.
  std::string file = FileBelow(options_.pack_folder, std::string_view(req.path).substr(req.path.empty() ? 0 : 1));
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) {
    Log("GET " + req.path + ": 404");
    res.status = 404;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  // The whole file is read into memory and sent as a single body.
  bytes << in.rdbuf();
  res.set_content(bytes.str(), "application/octet-stream");
  Log("GET " + req.path + ": 200");
}

void ExamServer::ReceivePart(const httplib::Request& req, httplib::Response& res) {
  // Given a key, fail drops that whole upload, so the client must start again from part 0. The
  // failure goes back as JSON.
  auto fail = [&](const std::string& key, const std::string& error) {
    if (!key.empty()) uploads_.erase(key);
    Log("POST " + req.path + ": " + error);
    res.set_content(Answer(false, error), "application/json");
  };
  // The lock is held for the whole handler, Store included, so parts from all clients are handled
  // one at a time.
  std::lock_guard<std::mutex> lock(mu_);
  const httplib::MultipartFormData* part = nullptr;
  // The last file entry with a non-empty file name is taken as the data, and an md5 field must
  // also be present.
  for (const auto& [name, item] : req.files)
    if (!item.filename.empty()) part = &item;
  if (!part || !req.has_file("md5")) return fail("", "not a result part");
  uint64_t index = 0;
  bool last = false;
  if (!ParsePartName(part->filename, index, last)) return fail("", "bad part name");

  // Keyed by address and path, so one client can run separate uploads to different paths.
  std::string key = req.remote_addr + " " + req.path;
  if (TCrypto::MD5Hex(part->content) != req.get_file_value("md5").content) return fail(key, "md5 mismatch");
  if (index == 0) {
    // Part 0 starts an upload or restarts an existing one. At the cap, only a new key is refused,
    // and existing uploads are kept.
    if (uploads_.size() >= kMaxOpenUploads && !uploads_.count(key)) return fail("", "too many uploads");
    uploads_[key] = Assembly{};
  }
  auto it = uploads_.find(key);
  // For example, after parts 0 and 1 next is 2, so part 3, or part 1 sent again, drops the upload.
  if (it == uploads_.end() || it->second.next != index) return fail(key, "part out of order");
  Assembly& upload = it->second;
  // Checked before appending, so the assembled image never grows past max_upload.
  if (upload.image.size() + part->content.size() > options_.max_upload) return fail(key, "upload too large");
  upload.image += part->content;
  upload.next = index + 1;
  if (!last) {
    res.set_content(Answer(true, ""), "application/json");
    return;
  }
  std::string stored;
  try {
    // If storing fails, the upload is dropped.
    stored = Store(upload.image);
  } catch (const std::exception&) {
    return fail(key, "cannot store the upload");
  }
  Log("POST " + req.path + ": stored " + stored + " (" + std::to_string(upload.image.size()) + " bytes)");
  // Erased only after logging, which still reads upload.
  uploads_.erase(key);
  res.set_content(Answer(true, "", stored), "application/json");
}

std::string ExamServer::Store(const std::string& image) {
  fs::create_directories(options_.upload_folder);
  std::string name;
  // Numbering goes past names that already exist: if upload-1.dat is present, the next name is
  // upload-2.dat.
  do name = "upload-" + std::to_string(++stored_) + ".dat";
  while (fs::exists(fs::path(options_.upload_folder) / name));
  std::ofstream out(fs::path(options_.upload_folder) / name, std::ios::binary);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  // Checked after close so that a failed flush also throws.
  if (!out) throw std::runtime_error("cannot write " + name);
  return name;
}

int RunExamServer(const std::vector<std::string>& args) {
  ExamServerOptions options;
  options.log = [](const std::string& line) { std::cerr << "tessera-server: " << line << std::endl; };
  // An unknown option, a missing value or a bad number prints the usage and exits with 2.
  // --max-upload-mib is shifted by 20 bits: for example, 64 becomes 67108864 bytes.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    try {
      if (a == "--packs" && has_value)
        options.pack_folder = args[++i];
      else if (a == "--uploads" && has_value)
        options.upload_folder = args[++i];
      else if (a == "--port" && has_value)
        options.port = std::stoi(args[++i]);
      else if (a == "--bind" && has_value)
        options.host = args[++i];
      else if (a == "--sid" && has_value)
        options.session_id = args[++i];
      else if (a == "--max-upload-mib" && has_value)
        options.max_upload = std::stoull(args[++i]) << 20;
      else
        throw std::invalid_argument(a);
    } catch (const std::exception&) {
      std::cerr << "usage: tessera-server --packs DIR --uploads DIR [--port N] [--bind ADDR] [--sid ID] "
                   "[--max-upload-mib N]\n";
      return 2;
    }
  }
  // Both folders are required, and none of the other options has a default to fall back on here.
  if (options.pack_folder.empty() || options.upload_folder.empty()) {
    std::cerr << "tessera-server: --packs and --uploads are required\n";
    return 2;
  }
  ExamServer server(options);
  // Serves until the process is ended (Ctrl+C).
  bool served = server.Run([&](int port) {
    std::cout << "tessera-server: listening on http://" << options.host << ":" << port << "/" << std::endl;
  });
  if (served) return 0;
  // Exit 1 when the server could not bind, or when listening returned false.
  std::cerr << "tessera-server: cannot listen on " << options.host << ":" << options.port << "\n";
  return 1;
}
