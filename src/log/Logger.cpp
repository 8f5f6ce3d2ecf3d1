/*
 * Keeps one append-only log file open under an exclusive advisory lock and writes timestamped
 * lines to it; Open closes any earlier file first, and Write falls back to the Fallback list while
 * none is open. ShowError builds its dialog text on its own and does not touch the log.
 */
#include "log/Logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/Machine.h"

TLog* Log = nullptr;

TLog::~TLog() { Close(); }

void TLog::Open(const std::string& folder, const std::string& kind) {
  Close();
  auto& machine = platform::Machine::Current();
  // The date comes from the local clock at Open, so a log kept open across midnight keeps the
  // earlier day's name.
  std::string name = folder + "tessera_" + kind + "_" + platform::FormatDate(machine.clock().Local()) + ".log";
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open log " + name);
  // Others may read the file but not write it while the program runs.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved because close may overwrite it.
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "log in use " + name);
  }
  fd_ = fd;
  file_name_ = name;
}

void TLog::Close() {
  // A second call does nothing, since fd_ is already -1.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TLog::Write(const std::string& message) {
  if (fd_ < 0) {
    if (Fallback) Fallback->push_back(message);
    return;
  }
  auto& machine = platform::Machine::Current();
  std::string line = "[" + platform::FormatDateTime(machine.clock().Local()) + "," +
                     std::to_string(machine.system().ThreadId()) + "]" + message + "\r\n";
  size_t done = 0;
  // Partial writes continue where they stopped and EINTR retries; any other failure or a zero-byte
  // write raises.
  while (done < line.size()) {
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(errno, std::generic_category(), "log write failed");
    done += static_cast<size_t>(n);
  }
}

void LogWrite(const std::string& message) {
  if (Log) Log->Write(message);
}

void ShowError(const std::string& message, const std::string& detail, bool add_system_error) {
  std::string full_detail = detail;
  if (add_system_error) {
    char buf[512];
    // The GNU strerror_r returns the text, which may not be in buf.
    const char* text = strerror_r(errno, buf, sizeof buf);
    full_detail += std::string(text).substr(0, 511);
  }
  platform::Machine::Current().shell().MessageDialog(message + "\r\n" + "詳細：" + full_detail, "エラー",
                                                      platform::DialogKind::Error);
}
