// The demo exam end to end: the scripted candidate (examples/demo/candidate.sh)
// runs the built client on the demo pack in headless Chromium with the
// console driver attached; the pack comes from a local exam server, which
// then holds the uploaded result with the candidate's answers. The client
// runs as a child process; the test waits for it with a time-out on the
// real clock (a process descriptor polled, never a sleep).
//
// The run is private to the test: a copy of the client with its own
// settings file, and its own runtime folder (the single-instance lock) and
// data folders, so other clients on the machine neither stop it nor see it.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>

#include "ExamServer.h"
#include "ScreenSupport.h"
#include "TestMachine.h"
#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"

extern char** environ;

namespace fs = std::filesystem;
using testing_support::PrivateClient;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

// Runs a program with its output into a file; its exit status, or -1 when it
// did not end within `timeout_ms` (its process group is then ended: the
// program and the client it started).
int RunWithTimeout(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& output, int timeout_ms) {
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -2;
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (fd >= 0) {
    struct pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    ended = r > 0;
    close(fd);
  }
  if (!ended) kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The environment of the private run: this one's, with the runtime, data,
// desktop and documents folders of the test.
std::vector<std::string> PrivateEnvironment(const fs::path& root) {
  const std::vector<std::pair<std::string, fs::path>> own{{"XDG_RUNTIME_DIR", root / "run"},
                                                          {"XDG_DATA_HOME", root / "data"},
                                                          {"XDG_DESKTOP_DIR", root / "desktop"},
                                                          {"XDG_DOCUMENTS_DIR", root / "documents"}};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, path] : own) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, path] : own) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    env.push_back(name + "=" + path.string());
  }
  return env;
}

TEST(DemoExam, TheScriptedCandidateUploadsItsAnswers) {
  TestMachine tm;
  fs::path root = tm.temp().path();
  fs::create_directories(root / "packs");
  fs::create_directories(root / "uploads");
  TResourcePack::CreateFromFolder(TESSERA_SOURCE_DIR "/examples/demo/exam")
      .SaveToFile((root / "packs" / "demo.dat").string(), TCrypto::DefaultKey());

  ExamServerOptions options;
  options.pack_folder = (root / "packs").string();
  options.upload_folder = (root / "uploads").string();
  ExamServer server(options);
  ASSERT_GT(server.Start(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  fs::path client = PrivateClient(root / "bin", url);

  std::string transcript = (root / "candidate.out").string();
  int status = RunWithTimeout({"/bin/bash", TESSERA_SOURCE_DIR "/examples/demo/candidate.sh", client.string(),
                               url + "/demo.dat", (root / "client").string()},
                              PrivateEnvironment(root), transcript, 240000);
  server.Stop();
  ASSERT_EQ(status, 0) << ReadFile(transcript);

  fs::path upload = root / "uploads" / "upload-1.dat";
  ASSERT_TRUE(fs::exists(upload)) << ReadFile(transcript);
  TResourcePack result = TResourcePack::CreateFromFile(upload.string(), TCrypto::DefaultKey());
  ASSERT_FALSE(result.LoadFailed) << result.LoadError;
  std::string answers;
  for (size_t i = 0; i < result.Count(); ++i)
    if (fs::path(result.Names(i)).filename() == "answer.txt") answers = result.ItemStream(i);
  // The answers, and nothing of where the candidate went.
  EXPECT_EQ(answers, "q1=SUM\r\nq2=転送\r\nq3=1,000 バイト\r\nq4==SUM(A1:A5)\r\nq5=Excel\r\n");
  // The settings file of the run was its own.
  EXPECT_FALSE(fs::exists(TESSERA_BINARY_DIR "/tessera.ini") &&
               ReadFile(TESSERA_BINARY_DIR "/tessera.ini").find(url) != std::string::npos);
}

}  // namespace
