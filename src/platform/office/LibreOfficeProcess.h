#pragma once
// A private office-suite process and the connection to it: the suite runs
// with a user profile of its own in a fresh temp folder (no document
// recovery, no start centre, no lock checks; headless when asked), accepts
// one pipe, and is reached through its component context over that pipe.
//
// Every wait is bounded: starting waits at most `start_ms` for the pipe to
// answer (the process is killed and an error raised otherwise), each call
// made inside a Bound scope may take at most `call_ms` (a suite that has not
// answered by then is taken for hung: its process group is ended, which
// breaks the pipe so that the call returns with an error), and ending asks
// the suite to terminate and kills its process group when it has not gone
// within a few seconds.
//
// Ownership: owns the process (its whole process group) and the profile
// folder; destruction ends the one and removes the other.
//
// Thread: the thread that started it; calls over the pipe block until the
// suite answers.

#include <memory>
#include <string>
#include <signal.h>
#include <sys/types.h>

#include "platform/office/CallWatchdog.h"
#include "platform/office/OfficeProfile.h"

namespace platform {

// The remote objects of the connection; defined where the suite's headers
// are included.
struct LibreOfficeConnection;

class LibreOfficeProcess {
 public:
  // Starts the suite and waits until it answers; raises std::runtime_error
  // naming the cause when it cannot be started or does not answer in time.
  explicit LibreOfficeProcess(const LibreOfficeSetup& setup);
  ~LibreOfficeProcess();
  LibreOfficeProcess(const LibreOfficeProcess&) = delete;
  LibreOfficeProcess& operator=(const LibreOfficeProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the process still runs (it is reaped once it has ended, or
  // once the watchdog has ended it).
  bool Running();
  LibreOfficeConnection& connection() { return *connection_; }

  // Calls over the pipe made while it lives are bounded by `call_ms`.
  [[nodiscard]] CallWatchdog::Scope Bound() { return CallWatchdog::Scope(watchdog_, call_ms_); }
  // Whether a call outlasted its bound, so that the suite was ended.
  bool Hung() const { return watchdog_.expired(); }

  // Asks the suite to terminate and waits (bounded) for the process to end;
  // kills it when it does not. Safe to call more than once.
  void End();
  // Kills the process group at once, as a crash would end it.
  void Kill();

 private:
  void Connect(const std::string& pipe, const LibreOfficeSetup& setup);
  // Waits up to `ms` real milliseconds for the process to end.
  bool WaitEnded(uint32_t ms);
  // Removes what the ended suite leaves in the temp folders: the profile
  // and the socket of its pipe (left behind when it was killed).
  void RemoveLeftovers();

  pid_t pid_ = 0;
  bool reaped_ = false;
  std::string profile_dir_;
  std::string pipe_;
  std::unique_ptr<LibreOfficeConnection> connection_;
  uint32_t call_ms_ = 0;
  // Ends the process group of a suite that has hung; its thread only
  // signals, reaping stays with ours.
  CallWatchdog watchdog_{[this] {
    if (pid_ > 0) kill(-pid_, SIGKILL);
  }};
};

}  // namespace platform
