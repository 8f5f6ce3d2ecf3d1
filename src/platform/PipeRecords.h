#pragma once
// PipeRecords: the records a page host reads from a pipe, each ended by one
// delimiter byte (a line feed from a console driver, a zero byte from the
// browser's bridge), and the writing of records the other way. Read waits at most a tenth of a second, so that the
// reading thread looks at its stop flag between waits.
//
// Thread: the one reading thread.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class PipeRecords {
 public:
  PipeRecords(int fd, char delimiter) : fd_(fd), delimiter_(delimiter) {}

  enum class Outcome { Nothing, Read, Ended };
  // Waits for input and hands every record it completes to `take` (without
  // its delimiter; the view lasts for the call). Read when bytes came,
  // Nothing when none came in time, Ended at the end of input or on an
  // error: an unended rest is then the last record.
  Outcome Read(const std::function<void(std::string_view record)>& take);

 private:
  int fd_;
  char delimiter_;
  std::string pending_;
};

// Writes all of `bytes` (a record with its delimiter) to the pipe; false when
// the reader has gone.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
