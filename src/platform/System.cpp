#include "platform/System.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace platform {

std::string System::ComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  // The short name only, as a Windows computer name carries no domain.
  name = name.substr(0, name.find('.'));
  return name.substr(0, 16);
}

std::string System::UserName() {
  if (struct passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return GetEnv("USER");
}

std::string System::ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string System::ProgramFolder() { return std::filesystem::path(ExecutablePath()).parent_path().string(); }

uint64_t System::ThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

std::string System::AppDataFolder() {
  std::string xdg = GetEnv("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = GetEnv("HOME");
  if (home.empty())
    if (struct passwd* pw = getpwuid(geteuid())) home = pw->pw_dir;
  return home + "/.local/share";
}

std::string System::GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

}  // namespace platform
