// The browser process itself: a browser that dies on its own (killed or
// crashed) leaves its helper processes in its process group for a moment,
// still writing into the user-data folder; ending the client's side of it
// ends them and removes the folder whole.

#include "platform/ChromiumProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using platform::ChromiumOptions;
using platform::ChromiumProcess;

namespace {

// The processes of a group that still run (zombies waiting for their new
// parent to reap them no longer count).
std::vector<pid_t> LiveMembers(pid_t group) {
  std::vector<pid_t> members;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') members.push_back(std::stoi(name));
  }
  return members;
}

// Waits (on process descriptors, not on the clock) until none of the
// processes runs any more, up to `ms`.
bool WaitEnded(std::vector<pid_t> pids, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (pid_t pid : pids) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;  // already gone
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    struct pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    close(fd);
    if (ready != 1) return false;
  }
  return true;
}

// Asks the browser for its version over the pipe and waits for the answer:
// once it answers, its helper processes have been started.
bool Answers(ChromiumProcess& browser) {
  const char request[] = "{\"id\":1,\"method\":\"Browser.getVersion\"}";
  if (write(browser.to_browser(), request, sizeof request) != static_cast<ssize_t>(sizeof request)) return false;
  struct pollfd p{browser.from_browser(), POLLIN, 0};
  if (poll(&p, 1, 30000) != 1) return false;
  char reply[4096];
  return read(browser.from_browser(), reply, sizeof reply) > 0;
}

std::vector<fs::path> BrowserFolders(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().rfind("tessera-chromium-", 0) == 0) found.push_back(e.path());
  return found;
}

TEST(ChromiumProcessTest, HelpersOfABrowserThatDiedAreEndedAndItsFolderRemoved) {
  ChromiumOptions options;
  if (access(options.binary.c_str(), X_OK) != 0) GTEST_FAIL() << platform::kChromiumPackageHint;
  char pattern[] = "/tmp/tessera-process-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", root.c_str(), 1);
  {
    ChromiumProcess browser(options, true);
    pid_t group = browser.pid();
    ASSERT_TRUE(Answers(browser)) << "the browser did not answer";
    ASSERT_GT(LiveMembers(group).size(), 1u) << "the browser started no helper";
    ASSERT_EQ(BrowserFolders(root).size(), 1u);
    kill(browser.pid(), SIGKILL);  // the browser this test started
    ASSERT_TRUE(WaitEnded({group}, 10000));
    browser.Stop(0);
    EXPECT_TRUE(WaitEnded(LiveMembers(group), 10000) && LiveMembers(group).empty())
        << LiveMembers(group).size() << " helper processes outlived the browser";
  }
  EXPECT_TRUE(BrowserFolders(root).empty()) << "the user-data folder was left behind";
  if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
