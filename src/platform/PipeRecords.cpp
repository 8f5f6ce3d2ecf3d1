/*
 * Splits the bytes read from a descriptor into records ended by one delimiter byte. A record that
 * arrives over several reads is joined, because the unended rest stays in pending_ from one call
 * to the next. WriteAll repeats short writes until every byte is out.
 */
#include "platform/PipeRecords.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

PipeRecords::Outcome PipeRecords::Read(const std::function<void(std::string_view record)>& take) {
  struct pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, 100);
  if (r < 0 && errno == EINTR) return Outcome::Nothing;
  if (r == 0) return Outcome::Nothing;
  char buf[65536];
  ssize_t n = r > 0 ? read(fd_, buf, sizeof buf) : -1;
  if (n < 0 && errno == EINTR) return Outcome::Nothing;
  if (n <= 0) {
    if (!pending_.empty()) take(pending_);
    pending_.clear();
    return Outcome::Ended;
  }
  pending_.append(buf, static_cast<size_t>(n));
  size_t start = 0, end;
  while ((end = pending_.find(delimiter_, start)) != std::string::npos) {
    take(std::string_view(pending_).substr(start, end - start));
    // This steps past the delimiter. Erasing up to `start` below leaves only the unended rest: for
    // "ab\0c" with a zero delimiter, "ab" is handed over and "c" is kept.
    start = end + 1;
  }
  pending_.erase(0, start);
  return Outcome::Read;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
