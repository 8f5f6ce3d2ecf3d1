#pragma once
// Waits of tests on things outside the virtual clock (a real child process,
// a file another process writes), on kernel events rather than on sleeps,
// each with a generous bound on the real clock.

#include <sys/types.h>

#include <string>

namespace testing_support {

// Until the process `pid` (a child of this one) has ended, up to `ms`;
// false when it still runs. The child is not reaped.
bool WaitProcessEnded(pid_t pid, int ms);

// Until `path` exists, up to `ms`; false when it never appeared.
bool WaitFileExists(const std::string& path, int ms);

}  // namespace testing_support
