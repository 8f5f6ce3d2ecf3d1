#pragma once
// Facts about this computer and process: computer and user name, the
// executable's path and folder, the calling thread's identifier.
//
// Thread: any.

#include <cstdint>
#include <string>

namespace platform {

class System {
 public:
  virtual ~System() = default;
  // At most 16 characters; empty when it cannot be read.
  virtual std::string ComputerName();
  virtual std::string UserName();
  virtual std::string ExecutablePath();
  // The executable's folder, without a trailing "/".
  std::string ProgramFolder();
  virtual uint64_t ThreadId();
  // What "%APPDATA%" stands for: $XDG_DATA_HOME, else ~/.local/share.
  virtual std::string AppDataFolder();
  // An environment variable, empty when unset.
  virtual std::string GetEnv(const std::string& name);
};

}  // namespace platform
