/*
 * Exercises Processes, which lists the simulated processes from its profile and from AddSimulated
 * ahead of the real ones, spawns real children, starts command lines and terminates either kind.
 * Ending a simulated process calls the terminate listeners and removes it. Real children are
 * reaped through TryWait, which gives their exit code once they have ended. Most waits are busy
 * loops with a deadline, so a stuck child fails a test instead of hanging it.
 */
#include "platform/Processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "StandInControls.h"
#include "EventWaits.h"

using platform::Processes;

TEST(ProcessesTest, SimulatedProcessesComeFirstAndEndWithTheirListeners) {
  Processes procs(nlohmann::json::parse(R"([{"name":"explorer.exe","path":"C:\\Windows\\explorer.exe"}])"));
  uint32_t word = procs.AddSimulated("WINWORD.EXE", "C:\\Office\\WINWORD.EXE");
  std::vector<uint32_t> ended;
  procs.AddTerminateListener([&](uint32_t pid) { ended.push_back(pid); });
  auto list = procs.Snapshot();
  ASSERT_GE(list.size(), 2u);
  // Profile entries come first, then the ones added by AddSimulated.
  EXPECT_EQ(list[0].exe_name, "explorer.exe");
  EXPECT_EQ(list[1].pid, word);
  // The real processes follow, this test program among them.
  bool self = false;
  for (auto& p : list) self |= !p.simulated && p.pid == static_cast<uint32_t>(getpid());
  EXPECT_TRUE(self);

  // The refusal lasts for one attempt: the first Terminate fails, the second ends the process and
  // calls the listener exactly once.
  procs.RefuseTermination(word);
  EXPECT_FALSE(procs.Terminate(word, 0));
  EXPECT_TRUE(procs.Terminate(word, 0));
  EXPECT_EQ(ended, std::vector<uint32_t>{word});
  // Once ended, the process is gone from Find, and a further Terminate fails.
  EXPECT_FALSE(procs.Find(word).has_value());
  EXPECT_FALSE(procs.Terminate(word, 0));
}

TEST(ProcessesTest, AFailingSnapshotSaysSo) {
  Processes procs;
  testing_support::ControlsOf(procs).SetSnapshotFails(true);
  bool ok = true;
  EXPECT_TRUE(procs.Snapshot(&ok).empty());
  EXPECT_FALSE(ok);
}

TEST(ProcessesTest, ARealProcessIsEndedEvenWhenItIgnoresTheRequestToEnd) {
  Processes procs;
  // SIGTERM stays ignored across the exec; "ready" says the trap is set.
  std::string ready = testing::TempDir() + "/ignores-term-" + std::to_string(getpid());
  uint32_t pid = procs.Spawn("/bin/sh", {"sh", "-c", "trap '' TERM; : > " + ready + "; exec sleep 60"}, "");
  ASSERT_NE(pid, 0u);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to ten seconds for the ready file, so Terminate is sent only after the trap is in
  // place.
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < give_up) {
  }
  std::filesystem::remove(ready);
  // Terminate reports success here; the loop below checks that the child really ends.
  EXPECT_TRUE(procs.Terminate(pid, 0));
  std::optional<int> code;
  give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(code = procs.TryWait(pid)) && std::chrono::steady_clock::now() < give_up) {
  }
  EXPECT_TRUE(code.has_value()) << "the process survived";
  // A survivor is killed and reaped here so it does not outlive the test.
  if (!code) kill(static_cast<pid_t>(pid), SIGKILL), procs.TryWait(pid);
  EXPECT_FALSE(procs.Terminate(pid, 0));  // gone, and collected
}

// Ending a command line's program ends what it started too: a judge script
// stuck in one of its tools leaves nothing behind.
TEST(ProcessesTest, EndingACommandLineEndsTheProgramsItStarted) {
  namespace fs = std::filesystem;
  Processes procs;
  fs::path folder = fs::path(testing::TempDir()) / ("group-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path script = folder / "judge";
  std::string tmp = (folder / "tool.tmp").string(), ready = (folder / "tool.pid").string();
  // The script writes the tool's pid under a temporary name and then renames it, so the file the
  // test waits for never holds a partial number.
  std::ofstream(script) << "#!/bin/sh\nsleep 60 &\necho $! > " << tmp << "\nmv " << tmp << " " << ready << "\nwait\n";
  fs::permissions(script, fs::perms::owner_all);
  uint32_t pid = procs.StartCommandLine(script.string(), "");
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(testing_support::WaitFileExists(ready, 30000));
  pid_t tool = 0;
  std::ifstream(ready) >> tool;
  ASSERT_GT(tool, 0);
  // The pid ended is the script's; the check that follows is on the tool the script started.
  EXPECT_TRUE(procs.Terminate(pid, 1));
  EXPECT_TRUE(testing_support::WaitProcessEnded(tool, 30000)) << "the script's own program still runs";
  // Kills the tool if it still exists, so a failed check leaves no sleep running.
  if (kill(tool, 0) == 0) kill(tool, SIGKILL);
  fs::remove_all(folder);
}

TEST(ProcessesTest, RealChildrenAreSpawnedAndWaitedFor) {
  Processes procs;
  // The child runs in the given working folder, where pwd writes out.txt, and its status 7 comes
  // back through TryWait.
  uint32_t pid = procs.Spawn("/bin/sh", {"sh", "-c", "pwd > out.txt; exit 7"}, testing::TempDir());
  ASSERT_NE(pid, 0u);
  // The child is ours; wait for it to end as the client's wait loop does.
  std::optional<int> code;
  // This loop has no deadline, so a child that never ends hangs the test.
  while (!(code = procs.TryWait(pid))) {
  }
  EXPECT_EQ(*code, 7);
  // A program that cannot be started gives pid 0.
  EXPECT_EQ(procs.Spawn("/nonexistent/program", {}, ""), 0u);
}

TEST(ProcessesTest, ACommandLineFindsItsProgramInTheProgramFolderFirstThenOnThePath) {
  namespace fs = std::filesystem;
  Processes procs;
  fs::path folder = fs::path(testing::TempDir()) / ("program-" + std::to_string(getpid()));
  fs::create_directories(folder / "space d");
  // "true" in the program folder stands in for the one on PATH and says so by its exit code.
  fs::path own = folder / "true";
  std::ofstream(own) << "#!/bin/sh\nexit 5\n";
  fs::permissions(own, fs::perms::owner_all);
  // Returns the exit code, -1 when nothing started, and -2 when the process did not end within 30
  // seconds or left no code.
  auto run = [&](const std::string& line, const std::string& program_folder) {
    uint32_t pid = procs.StartCommandLine(line, program_folder);
    if (pid == 0) return -1;
    if (!testing_support::WaitProcessEnded(static_cast<pid_t>(pid), 30000)) return -2;
    std::optional<int> code = procs.TryWait(pid);
    return code ? *code : -2;
  };
  // Exit status 5 shows that the folder's own script ran rather than the system true, which exits
  // 0.
  EXPECT_EQ(run("true", folder.string()), 5);
  EXPECT_EQ(run("true", ""), 0);  // found on PATH
  // Double quotes group words with blanks into one argument.
  fs::path check = folder / "space d" / "argcheck";
  std::ofstream(check) << "#!/bin/sh\n[ $# = 1 ] && [ \"$1\" = 'two words' ] && exit 3\nexit 4\n";
  fs::permissions(check, fs::perms::owner_all);
  EXPECT_EQ(run("\"" + check.string() + "\" \"two words\"", ""), 3);
  // A program found neither in the folder nor on the path gives pid 0 and leaves errno at ENOENT.
  EXPECT_EQ(procs.StartCommandLine("no-such-program-here", folder.string()), 0u);
  EXPECT_EQ(errno, ENOENT);
  fs::remove_all(folder);
}
