#pragma once
// Facts about this computer and process: computer and user name, the
// executable's path and folder, the calling thread's identifier.
//
// Thread: any.

#include <cstdint>
#include <string>

#include <sched.h>

namespace platform {

// The Windows version the machine reports (from the profile's "windows"
// section): platform 0 = 3.x, 1 = 9x, 2 = NT.
struct WindowsVersion {
  bool ok = true;  // false when the query fails
  int platform = 2;
  int major = 10;
  int minor = 0;
  int build = 0;
  std::string service_pack;
};

struct MemoryStatus {
  uint64_t total_physical = 0;  // bytes
  uint64_t total_page_file = 0;  // bytes of swap
};

struct DiskSpace {
  uint64_t total = 0;  // bytes
  uint64_t free = 0;   // bytes
};

class System {
 public:
  virtual ~System() = default;
  // At most 16 characters; empty when it cannot be read.
  virtual std::string ComputerName();
  virtual std::string UserName();
  virtual std::string ExecutablePath();
  // The executable's folder, without a trailing "/": the real one, also when
  // the program was started through a link.
  std::string ProgramFolder();
  // The file name the program was started under (a link's name, not its
  // target's); the executable's own name until SetStartedAs is called.
  std::string StartedName();
  // Takes the name from the command line's first word (argv[0]).
  void SetStartedAs(const std::string& argv0) { started_as_ = argv0.substr(argv0.rfind('/') + 1); }
  virtual uint64_t ThreadId();
  // What "%APPDATA%" stands for: $XDG_DATA_HOME, else ~/.local/share.
  virtual std::string AppDataFolder();
  // The folder that stands for "C:\": the working-folder root once the
  // session has set it, else the application-data folder.
  std::string SystemDrive();
  void SetSystemDrive(const std::string& path) { system_drive_ = path; }

  virtual MemoryStatus Memory();
  // The file system holding `path` (or its nearest existing parent); raises
  // std::system_error when it cannot be read.
  virtual DiskSpace Disk(const std::string& path);
  // The processor's time-stamp counter.
  virtual uint64_t ReadTimeStampCounter();
  // Raises the process and thread priority where permitted; RestorePriority
  // puts back what RaisePriority found.
  virtual void RaisePriority();
  virtual void RestorePriority();

  // Where the user's runtime files (locks) live: $XDG_RUNTIME_DIR, else a
  // folder of the user's own below the temporary folder.
  virtual std::string RuntimeFolder();

  // An environment variable, empty when unset.
  virtual std::string GetEnv(const std::string& name);

 private:
  std::string system_drive_;
  std::string started_as_;
  int saved_policy_ = -1;
  struct sched_param saved_param_ {};
};

}  // namespace platform
