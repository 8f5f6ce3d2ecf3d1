/*
 * Answers questions about this machine and process from Linux sources: the host name, the password
 * database, the environment, the /proc link to the running executable, sysinfo and statvfs. Most
 * methods read those sources afresh on each call. The only state is the started-as name and
 * system-drive path the caller sets, and the scheduling policy RaisePriority saves for
 * RestorePriority, so those two are called in that order.
 */
#include "platform/System.h"

#include <pthread.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <x86intrin.h>

namespace platform {

std::string System::ComputerName() {
  char buf[256] = {};
  // The buffer starts zeroed and one byte is held back, so it stays terminated even when the name
  // is cut short.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  // The short name only, as a Windows computer name carries no domain.
  name = name.substr(0, name.find('.'));
  // For example "exam-room-12.lab" becomes "exam-room-12"; longer short names are then cut at 16
  // characters.
  return name.substr(0, 16);
}

std::string System::UserName() {
  // The effective user's password entry comes first; $USER is read only when there is no entry.
  if (struct passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return GetEnv("USER");
}

std::string System::ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read.
  return ec ? std::string() : p.string();
}

std::string System::StartedName() {
  if (!started_as_.empty()) return started_as_;
  std::string path = ExecutablePath();
  // When there is no "/", rfind gives npos and npos + 1 wraps to 0, so the whole text is kept;
  // "/opt/app/client" gives "client".
  return path.substr(path.rfind('/') + 1);
}

std::string System::ProgramFolder() { return std::filesystem::path(ExecutablePath()).parent_path().string(); }

uint64_t System::ThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

MemoryStatus System::Memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return {};
  // sysinfo counts in units of mem_unit bytes; the product is taken in 64 bits. Both fields are
  // zero when sysinfo fails.
  return MemoryStatus{static_cast<uint64_t>(info.totalram) * info.mem_unit,
                      static_cast<uint64_t>(info.totalswap) * info.mem_unit};
}

std::string System::SystemDrive() { return system_drive_.empty() ? AppDataFolder() : system_drive_; }

DiskSpace System::Disk(const std::string& path) {
  std::filesystem::path p = path;
  std::error_code ec;
  while (!std::filesystem::exists(p, ec) && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
  struct statvfs st {};
  if (statvfs(p.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "statvfs " + path);
  // Sizes are in fragments of f_frsize bytes; f_bfree also counts the blocks reserved for the
  // superuser.
  return DiskSpace{static_cast<uint64_t>(st.f_blocks) * st.f_frsize, static_cast<uint64_t>(st.f_bfree) * st.f_frsize};
}

uint64_t System::ReadTimeStampCounter() { return __rdtsc(); }

void System::RaisePriority() {
  pthread_t self = pthread_self();
  // The current policy and parameter are saved for RestorePriority; when they cannot be read, -1
  // marks that there is nothing to put back.
  if (pthread_getschedparam(self, &saved_policy_, &saved_param_) != 0) {
    saved_policy_ = -1;
    return;
  }
  struct sched_param high {};
  // The highest priority SCHED_FIFO allows.
  high.sched_priority = sched_get_priority_max(SCHED_FIFO);
  // Refused without the right to real-time scheduling; the measurement then
  // runs at normal priority.
  pthread_setschedparam(self, SCHED_FIFO, &high);
}

void System::RestorePriority() {
  // Acts once per RaisePriority: the mark is reset below, so a second call does nothing.
  if (saved_policy_ < 0) return;
  pthread_setschedparam(pthread_self(), saved_policy_, &saved_param_);
  saved_policy_ = -1;
}

std::string System::AppDataFolder() {
  std::string xdg = GetEnv("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = GetEnv("HOME");
  // $HOME first, then the home folder in the password entry.
  if (home.empty())
    if (struct passwd* pw = getpwuid(geteuid())) home = pw->pw_dir;
  return home + "/.local/share";
}

std::string System::RuntimeFolder() {
  std::string xdg = GetEnv("XDG_RUNTIME_DIR");
  if (!xdg.empty()) return xdg;
  // For example "/tmp/tessera-1000" for user id 1000; temp_directory_path follows $TMPDIR when it
  // is set.
  return std::filesystem::temp_directory_path().string() + "/tessera-" + std::to_string(geteuid());
}

std::string System::GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // An unset variable and one set to an empty value give the same empty result.
  return v ? v : "";
}

}  // namespace platform
