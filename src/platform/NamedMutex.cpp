#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& folder, const std::string& name,
                                               bool& already_exists) {
  already_exists = false;
  if (name.empty()) return std::unique_ptr<NamedMutex>(new NamedMutex(-1));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string path = folder + "/" + name + ".lock";
  // Close-on-exec: children of the client (the browser, the script host)
  // must not keep the instance alive after it ends.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unique_ptr<NamedMutex>(new NamedMutex(-1));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    already_exists = errno == EWOULDBLOCK;
    close(fd);
    return std::unique_ptr<NamedMutex>(new NamedMutex(-1));
  }
  return std::unique_ptr<NamedMutex>(new NamedMutex(fd));
}

}  // namespace platform
