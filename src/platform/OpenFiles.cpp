#include "platform/OpenFiles.h"

#include <cstdio>
#include <filesystem>

#include "platform/Machine.h"
#include "platform/office/OfficeSuite.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool HasLockFileBeside(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file.parent_path() / (".~lock." + file.filename().string() + "#"), ec);
}

bool AnyProcessHasOpen(const fs::path& file) {
  std::error_code ec;
  for (auto proc = fs::directory_iterator("/proc", ec); !ec && proc != fs::directory_iterator();
       proc.increment(ec)) {
    std::error_code fd_ec;
    for (auto fd = fs::directory_iterator(proc->path() / "fd", fd_ec); !fd_ec && fd != fs::directory_iterator();
         fd.increment(fd_ec)) {
      std::error_code link_ec;
      if (fs::read_symlink(fd->path(), link_ec) == file) return true;
    }
  }
  return false;
}

}  // namespace

bool IsFileHeldOpen(const std::string& path) {
  std::error_code ec;
  fs::path file = fs::weakly_canonical(path, ec);
  if (ec) file = path;
  // The documents open in the office suite of the installed machine count:
  // the probe stands in for a rename, a plain file call of the system that
  // names no machine, so the suite is taken from there like the file system.
  return Machine::Current().office().HoldsFile(path) || Machine::Current().office().HoldsFile(file.string()) ||
         HasLockFileBeside(file) || AnyProcessHasOpen(file);
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (IsFileHeldOpen(from)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform
