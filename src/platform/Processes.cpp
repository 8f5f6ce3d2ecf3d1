#include "platform/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// True when the process has ended: gone, or a zombie that its parent has
// not collected yet.
bool HasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
  return state == 'Z' || state == 'X';
}

// Ends a real process as Windows ends one, with no chance to refuse
// (SIGKILL), and waits up to a second for it to be gone: false when it
// survives (a process stuck in the kernel) or cannot be signalled.
bool KillRealProcess(pid_t pid) {
  // A child that leads a group of its own (a command line's program) takes
  // the programs it started with it: a judge script stuck in one of its
  // tools leaves nothing running.
  if (getpgid(pid) == pid) kill(-pid, SIGKILL);
  if (kill(pid, SIGKILL) != 0) return false;
  for (int i = 0; i < 1000; ++i) {
    if (HasEnded(pid)) return true;
    usleep(1000);
  }
  return HasEnded(pid);
}

// Splits a command line into words: blanks separate, double quotes group
// (and are dropped).
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, in_word = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

bool IsExecutableFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// The program folder first, then each folder of PATH; a name with a "/" as
// it stands. Empty when nothing is found.
std::string FindProgram(const std::string& name, const std::string& program_folder) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  if (!program_folder.empty() && IsExecutableFile(program_folder + "/" + name)) return program_folder + "/" + name;
  const char* path = getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
    start = end + 1;
  }
  return "";
}

// Waits up to `ms` real milliseconds for a child to end, without collecting
// it. A kernel without process descriptors gets a short plain pause.
void WaitForExitEvent(pid_t pid, uint32_t ms) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    usleep(std::min<uint32_t>(ms, 10) * 1000);
    return;
  }
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, static_cast<int>(ms));
  close(fd);
}

}  // namespace

Processes::Processes(const nlohmann::json& section) {
  if (!section.is_array()) return;
  for (auto& p : section) {
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) continue;
    std::string name = p["name"];
    std::string path = p.value("path", name);
    AddSimulated(name, path);
  }
}

uint32_t Processes::AddSimulated(const std::string& exe_name, const std::string& path) {
  std::lock_guard lock(mu_);
  uint32_t pid = next_pid_++;
  simulated_.push_back(ProcessEntry{pid, exe_name, path, true});
  return pid;
}

std::optional<std::vector<ProcessEntry>> ProcProcessList::Read() {
  std::vector<ProcessEntry> list;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!AllDigits(name)) continue;
    std::error_code link_ec;
    std::string exe = fs::read_symlink(it->path() / "exe", link_ec).string();
    if (link_ec || exe.empty()) {
      // Another user's process: the command name is all we may read.
      std::ifstream comm(it->path() / "comm");
      std::getline(comm, exe);
      if (exe.empty()) continue;
    }
    list.push_back(ProcessEntry{static_cast<uint32_t>(std::stoul(name)), BaseName(exe), exe, false});
  }
  return list;
}

uint32_t Processes::FindSimulated(const std::string& exe_name) {
  std::lock_guard lock(mu_);
  for (auto& p : simulated_)
    if (SameText(p.exe_name, exe_name)) return p.pid;
  return 0;
}

std::vector<ProcessEntry> Processes::Snapshot(bool* ok) {
  auto real = real_->Read();
  if (ok) *ok = real.has_value();
  if (!real) return {};
  std::vector<ProcessEntry> list;
  {
    std::lock_guard lock(mu_);
    list = simulated_;
  }
  list.insert(list.end(), real->begin(), real->end());
  return list;
}

std::optional<ProcessEntry> Processes::Find(uint32_t pid) {
  for (auto& p : Snapshot())
    if (p.pid == pid) return p;
  return std::nullopt;
}

bool Processes::Terminate(uint32_t pid, uint32_t) {
  std::vector<std::function<void(uint32_t)>> listeners;
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(simulated_.begin(), simulated_.end(), [&](auto& p) { return p.pid == pid; });
    if (it == simulated_.end()) {
      if (pid >= 0x10000000 || pid == 0) return false;
      return KillRealProcess(static_cast<pid_t>(pid));
    }
    auto refused = std::find(refused_.begin(), refused_.end(), pid);
    if (refused != refused_.end()) {
      refused_.erase(refused);
      return false;
    }
    simulated_.erase(it);
    listeners = listeners_;
  }
  for (auto& l : listeners) l(pid);
  return true;
}

void Processes::RegisterProgram(const std::string& exe_name, std::function<void(uint32_t pid)> on_start) {
  std::lock_guard lock(mu_);
  programs_.emplace_back(exe_name, std::move(on_start));
}

uint32_t Processes::StartProgram(const std::string& path, const std::string&) {
  std::string name = BaseName(path);
  std::function<void(uint32_t)> on_start;
  {
    std::lock_guard lock(mu_);
    for (auto& [exe, fn] : programs_)
      if (strcasecmp(exe.c_str(), name.c_str()) == 0) on_start = fn;
  }
  if (!on_start) return 0;
  uint32_t pid = AddSimulated(name, path);
  on_start(pid);
  return pid;
}

uint32_t Processes::Spawn(const std::string& path, const std::vector<std::string>& args,
                          const std::string& working_folder) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<uint32_t>(pid) : 0;
}

std::optional<int> Processes::TryWait(uint32_t pid) {
  int status = 0;
  pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (r == 0) return std::nullopt;
  if (r < 0) return -1;  // not our child, or already collected
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

uint32_t Processes::StartCommandLine(const std::string& command_line, const std::string& program_folder) {
  std::vector<std::string> words = SplitCommandLine(command_line);
  std::string program = words.empty() ? "" : FindProgram(words[0], program_folder);
  if (program.empty()) {
    errno = ENOENT;
    return 0;
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The program leads a process group of its own, so that ending it ends
  // whatever it started too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) errno = rc;
  return rc == 0 ? static_cast<uint32_t>(pid) : 0;
}

std::optional<int> Processes::WaitChild(uint32_t pid, uint32_t ms, Clock& clock) {
  if (auto code = TryWait(pid)) return code;
  WaitForExitEvent(static_cast<pid_t>(pid), clock.IsVirtual() ? std::min<uint32_t>(ms, 20) : ms);
  if (auto code = TryWait(pid)) return code;
  if (clock.IsVirtual()) clock.Sleep(ms);
  return std::nullopt;
}

void Processes::AddTerminateListener(std::function<void(uint32_t)> listener) {
  std::lock_guard lock(mu_);
  listeners_.push_back(std::move(listener));
}

}  // namespace platform
