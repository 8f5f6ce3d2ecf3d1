#include "platform/ChromiumProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {

const char kChromiumPackageHint[] =
    "install the Debian package \"chromium\" (apt-get install chromium; scripts/setup.sh installs it)";

namespace {

std::vector<std::string> Arguments(const ChromiumOptions& options, bool headless, const std::string& user_data) {
  std::vector<std::string> args = {
      options.binary,
      "--remote-debugging-pipe",
      "--user-data-dir=" + user_data,
      // A closed network: nothing of the browser's own talks to the outside.
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-extensions",
      "--disable-domain-reliability",
      "--disable-client-side-phishing-detection",
      "--disable-breakpad",
      "--no-pings",
      "--metrics-recording-only",
      "--password-store=basic",
      "--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication",
      // Pages that are not in front (the print page) keep running.
      "--disable-background-timer-throttling",
      "--disable-backgrounding-occluded-windows",
      "--disable-renderer-backgrounding",
      "--disable-dev-shm-usage",
      "--noerrdialogs",
  };
  // The browser refuses to run as root with its sandbox on.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  if (headless) {
    args.push_back("--headless");
    args.push_back("--mute-audio");
    args.push_back("about:blank");
  } else {
    // No address bar in either mode; an exam run's window is a kiosk
    // window that starts on the empty page (not the browser's new-tab page).
    if (options.kiosk) {
      args.push_back("--kiosk");
      args.push_back("about:blank");
    } else {
      args.push_back("--app=about:blank");
    }
  }
  return args;
}

constexpr char kFolderPrefix[] = "tessera-chromium-";

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A user-data folder is named "tessera-chromium-<pid>-XXXXXX" after the
// client that made it, so that a folder left behind by a client that was
// killed can be recognised (its owner no longer runs) and removed.
void RemoveStaleFolders() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TempRoot(), ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    size_t dash = name.find('-', sizeof kFolderPrefix - 1);
    if (dash == std::string::npos) continue;
    long owner = std::strtol(name.c_str() + sizeof kFolderPrefix - 1, nullptr, 10);
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
    std::error_code remove_error;
    std::filesystem::remove_all(entry.path(), remove_error);
  }
}

// A helper process that was just killed may still finish a write into the
// folder, so that one removal finds it not empty; the removal is tried
// again for a short while.
void RemoveFolderOnceStill(const std::string& path) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!std::filesystem::exists(path, ec) && !ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string MakeUserDataFolder() {
  RemoveStaleFolders();
  std::string pattern = TempRoot() + "/" + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw ChromiumError("cannot create a user-data folder: " + std::string(strerror(errno)));
  return buf.data();
}

// A descriptor above the three standard ones and the two of the pipe, so
// that dup2 onto 3 and 4 always makes a fresh descriptor (without
// close-on-exec) in the child.
int HighCopy(int fd) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  int saved = errno;
  close(fd);
  if (copy < 0) throw ChromiumError("cannot set up the browser pipe: " + std::string(strerror(saved)));
  return copy;
}

}  // namespace

ChromiumProcess::ChromiumProcess(const ChromiumOptions& options, bool headless) {
  if (access(options.binary.c_str(), X_OK) != 0)
    throw ChromiumError("Chromium is not installed (" + options.binary + " not found): " + kChromiumPackageHint);
  try {
    Launch(options, headless);
  } catch (...) {
    Release();
    throw;
  }
}

void ChromiumProcess::Launch(const ChromiumOptions& options, bool headless) {
  user_data_ = MakeUserDataFolder();
  output_file_ = user_data_ + "/browser-output.log";
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) throw ChromiumError("cannot make the browser pipe");
  to_browser_ = to_child[1];
  int child_in = HighCopy(to_child[0]);
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(child_in);
    throw ChromiumError("cannot make the browser pipe");
  }
  from_browser_ = from_child[0];
  int child_out = -1;
  try {
    child_out = HighCopy(from_child[1]);
  } catch (...) {
    close(child_in);
    throw;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, child_in, 3);
  posix_spawn_file_actions_adddup2(&actions, child_out, 4);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that stopping reaches its helper processes;
  // default signal handling and an empty mask whatever the client set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = Arguments(options, headless, user_data_);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, options.binary.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(child_in);
  close(child_out);
  if (rc != 0) {
    pid_ = -1;
    throw ChromiumError("cannot start " + options.binary + ": " + strerror(rc));
  }
  group_ = pid_;
}

ChromiumProcess::~ChromiumProcess() { Release(); }

void ChromiumProcess::Release() {
  Stop(0);
  if (from_browser_ >= 0) close(from_browser_);
  from_browser_ = -1;
  if (!user_data_.empty()) {
    RemoveFolderOnceStill(user_data_);
    user_data_.clear();
  }
}

bool ChromiumProcess::Exited() {
  if (pid_ <= 0) return true;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_ || (r < 0 && errno == ECHILD)) {
    pid_ = -1;
    return true;
  }
  return false;
}

bool ChromiumProcess::WaitExit(uint32_t ms) {
  if (Exited()) return true;
  // A descriptor that becomes readable when the process ends; without one
  // (an old kernel) the exit is looked for in short steps.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Exited()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    if (pidfd >= 0) {
      struct pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return Exited();
}

void ChromiumProcess::Stop(uint32_t grace_ms) {
  if (to_browser_ >= 0) close(to_browser_);
  to_browser_ = -1;
  if (pid_ > 0 && !WaitExit(grace_ms)) {
    kill(-pid_, SIGTERM);
    if (!WaitExit(3000)) {
      kill(-pid_, SIGKILL);
      WaitExit(3000);
    }
  }
  EndLeftoverHelpers();
}

// A browser that was killed or crashed leaves its renderer, GPU and crash
// handler processes running in its group, still writing into the user-data
// folder; they are of no use without it.
void ChromiumProcess::EndLeftoverHelpers() {
  if (group_ > 0) kill(-group_, SIGKILL);
  group_ = -1;
}

std::string ChromiumProcess::OutputTail() const {
  std::ifstream in(output_file_);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::ostringstream out;
  size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
  for (size_t i = from; i < lines.size(); ++i) out << (i > from ? "\n" : "") << lines[i];
  return out.str();
}

}  // namespace platform
