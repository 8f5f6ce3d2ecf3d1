#pragma once
// A named mutex held for the life of its owner: the single-instance lock of
// the client. On this system it is a lock file "<name>.lock" in the user's
// runtime folder, locked with flock; the lock goes with the last descriptor,
// so a crashed client never leaves a stale lock behind.
//
// Thread: any; one object per lock.

#include <memory>
#include <string>

namespace platform {

class NamedMutex {
 public:
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex owned by the caller. `already_exists` is set when
  // another owner holds it; the object returned then owns nothing. An empty
  // name makes an unnamed mutex, which never exists already.
  static std::unique_ptr<NamedMutex> Create(const std::string& folder, const std::string& name,
                                            bool& already_exists);

  bool owned() const { return fd_ >= 0; }

 private:
  explicit NamedMutex(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
