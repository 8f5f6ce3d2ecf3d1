#pragma once
// The process list: the simulated processes of the stand-ins (Office, the
// sidebar, input-method programs, word processors; from the machine profile's
// "processes" section or added by stand-ins and tests) merged with the real
// processes of Linux from /proc. Simulated processes get identifiers above
// any real one, so the two never collide.
//
//   "processes": [ { "name": "explorer.exe", "path": "C:\\Windows\\explorer.exe" } ]
//
// Ending a simulated process removes it and tells the listeners (the desktop
// drops its windows); ending a real one signals it.
//
// Thread: any; the list is locked. Listeners run on the calling thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class Clock;

struct ProcessEntry {
  uint32_t pid = 0;
  std::string exe_name;  // file name of the executable, e.g. "WINWORD.EXE"
  std::string path;      // full path
  bool simulated = false;
};

// The processes of the Linux side. ProcProcessList reads them from /proc;
// a test puts a RealProcessListWrapper around it that forwards and changes
// what it needs (hiding the host's processes, failing the list).
class RealProcessList {
 public:
  virtual ~RealProcessList() = default;
  // Nothing when the list cannot be taken.
  virtual std::optional<std::vector<ProcessEntry>> Read() = 0;
};

class ProcProcessList : public RealProcessList {
 public:
  std::optional<std::vector<ProcessEntry>> Read() override;
};

// Forwards to the list it wraps (and owns).
class RealProcessListWrapper : public RealProcessList {
 public:
  explicit RealProcessListWrapper(std::unique_ptr<RealProcessList> target) : target_(std::move(target)) {}
  std::optional<std::vector<ProcessEntry>> Read() override { return target_->Read(); }

 private:
  std::unique_ptr<RealProcessList> target_;
};

class Processes {
 public:
  explicit Processes(const nlohmann::json& section = nlohmann::json::array());

  // Simulated processes first, in the order they were added, then the real
  // ones. Empty with `ok` false when the list of real ones cannot be taken.
  std::vector<ProcessEntry> Snapshot(bool* ok = nullptr);

  // Puts `wrap(current list of real processes)` in its place: a test's
  // wrapper. Only while no other thread takes snapshots.
  using RealListWrap = std::function<std::unique_ptr<RealProcessList>(std::unique_ptr<RealProcessList>)>;
  void WrapRealProcesses(const RealListWrap& wrap) { real_ = wrap(std::move(real_)); }
  RealProcessList& real_processes() { return *real_; }

  uint32_t AddSimulated(const std::string& exe_name, const std::string& path);
  std::optional<ProcessEntry> Find(uint32_t pid);
  // Ends the process; false when it does not exist or cannot be ended.
  bool Terminate(uint32_t pid, uint32_t exit_code);
  // Called with the identifier of every simulated process that ends.
  void AddTerminateListener(std::function<void(uint32_t pid)> listener);

  // Programs of the simulated side that can be started: when a program of
  // that executable name (compared without regard to case) is started, a
  // simulated process is made and `on_start` gets its identifier (to open
  // its windows).
  void RegisterProgram(const std::string& exe_name, std::function<void(uint32_t pid)> on_start);
  // Starts a registered simulated program; 0 when the program is unknown.
  uint32_t StartProgram(const std::string& path, const std::string& working_folder);

  // Real child processes (the judge-script host). Spawn starts `path` with
  // `args` (args[0] is the program name) in `working_folder` and returns its
  // process id, or 0 when it cannot be started. Wait returns the exit code
  // once the child has ended, or nothing while it still runs; a child ended
  // by a signal reports 128 + the signal number.
  uint32_t Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& working_folder);
  std::optional<int> TryWait(uint32_t pid);
  // Starts a command line as the system starts one given no application
  // name: the first word (double quotes group words) names the program,
  // looked up in `program_folder` first, then on PATH; the other words are
  // its arguments. The child inherits nothing of the client's but standard
  // error (its standard input and output are /dev/null, so it can never
  // write into the console host's protocol) and runs in the client's
  // working folder. Its process id, or 0 with errno set when it cannot be
  // started (ENOENT: no such program).
  uint32_t StartCommandLine(const std::string& command_line, const std::string& program_folder);
  // One slice of waiting for a child of Spawn or StartCommandLine: its exit
  // code once it has ended, or nothing after `ms` milliseconds of `clock`.
  // On the virtual clock the child (which runs in real time) is given a few
  // real milliseconds, then the clock moves on by `ms`, so a child that
  // never ends cannot stop the timers of the machine.
  std::optional<int> WaitChild(uint32_t pid, uint32_t ms, Clock& clock);

  // The first simulated process of that executable name (case ignored), or
  // 0; the real processes are not read for it.
  uint32_t FindSimulated(const std::string& exe_name);

  // The next Terminate of this simulated process fails (a program that
  // does not let itself be ended).
  void RefuseTermination(uint32_t pid) { refused_.push_back(pid); }

 private:
  std::mutex mu_;
  std::vector<ProcessEntry> simulated_;
  uint32_t next_pid_ = 0x10000000;  // above Linux's largest process id
  std::vector<std::function<void(uint32_t)>> listeners_;
  std::vector<uint32_t> refused_;
  std::vector<std::pair<std::string, std::function<void(uint32_t)>>> programs_;
  std::unique_ptr<RealProcessList> real_ = std::make_unique<ProcProcessList>();
};

}  // namespace platform
