/*
 * Runs short scripts with the system's Python through popen to write and read workbooks with
 * openpyxl and to pull document XML out of zip packages, so tests see saved files as an outside
 * program does. Suite processes and pipes are found on the host by scanning /proc command lines
 * and /tmp names for a mark built from this program's process id. XServer spawns Xvfb with
 * -displayfd and reads the display number back over a pipe, then ends the server in its
 * destructor.
 */
#include "OfficeSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace office_support {

namespace {

// The system's Python, not one a user put first on PATH: the Debian
// packages of its libraries belong to it.
constexpr const char* kPython = "/usr/bin/python3";

// Wraps s in single quotes for the shell and turns each ' into '\'' (close, escaped quote,
// reopen), e.g. it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The output is read to end of file before pclose; a non-zero status, such as from an import error
// or an unreadable file, throws with the command instead of returning partial output.
std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
  std::string cmd = std::string(kPython) + " -c " + Quote(script);
  for (auto& a : args) cmd += " " + Quote(a);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (status != 0) throw std::runtime_error("python failed (" + std::to_string(status) + "): " + cmd);
  return out;
}

}  // namespace

// The cells follow the path as alternating argv pairs; the script stores values that are all
// digits after an optional minus as integers, so "41" becomes a number while "4.5" stays text.
void WriteWorkbook(const std::string& path, const std::vector<std::pair<std::string, std::string>>& cells) {
  std::vector<std::string> args = {path};
  for (auto& [cell, value] : cells) {
    args.push_back(cell);
    args.push_back(value);
  }
  RunPython(R"(import sys, openpyxl
wb = openpyxl.Workbook()
a = sys.argv[2:]
for cell, value in zip(a[::2], a[1::2]):
    wb.active[cell] = int(value) if value.lstrip('-').isdigit() else value
wb.save(sys.argv[1]))",
            args);
}

// The script prints coordinate=value for each non-empty cell of the first sheet in iter_rows
// order, one per line; a stored integer 100 reads back as "B1=100".
std::vector<std::string> ReadWorkbook(const std::string& path) {
  std::string out = RunPython(R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print(f"{c.coordinate}={c.value}"))",
                              {path});
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Parts are joined in sorted name order, which is by text, so slide10.xml comes before slide2.xml.
std::string PackageText(const std::string& path) {
  return RunPython(R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(z.namelist()):
    if n == "word/document.xml" or (n.startswith("ppt/slides/slide") and n.endswith(".xml")):
        sys.stdout.write(z.read(n).decode("utf-8")))",
                   {path});
}

namespace {
// The mark carries this process id, e.g. "tessera-office-4321-" for pid 4321, so only suites
// started by this test program match.
std::string Mark() { return "tessera-office-" + std::to_string(getpid()) + "-"; }
}  // namespace

int SuitePipes() {
  int n = 0;
  for (auto& entry : std::filesystem::directory_iterator("/tmp"))
    if (entry.path().filename().string().find(Mark()) != std::string::npos) ++n;
  return n;
}

// Only all-digit /proc entries are processes; cmdline holds the arguments separated by NUL bytes,
// and a plain substring search still finds text inside one argument. A process that ends mid-scan
// gives an empty read and is skipped.
std::vector<int> PidsMentioning(const std::string& text) {
  std::vector<int> pids;
  for (auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(text) != std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

std::vector<int> SuitePids() { return PidsMentioning(Mark()); }

int SuiteProcesses() { return static_cast<int>(SuitePids().size()); }

XServer::XServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The pipe's write end becomes descriptor 3 in the child, matching -displayfd 3, and its stdout
  // and stderr go to /dev/null.
  posix_spawn_file_actions_adddup2(&files, fds[1], 3);
  for (int fd : {1, 2}) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_WRONLY, 0);
  // Xvfb writes its display number to descriptor 3 once it accepts clients.
  // Without -noreset it resets when its last client leaves, and a client
  // that connects meanwhile (the suite's second process, after the first
  // has looked at the display) is refused.
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                   "-screen", "0", "1280x1024x24"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for Xvfb; if it fails, pid_ stays -1, the read loop does not run
  // and name_ stays empty.
  if (posix_spawnp(&pid, "Xvfb", &files, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&files);
  // The parent closes its write end so the read sees end of file if Xvfb exits without writing.
  close(fds[1]);
  std::string number;
  struct pollfd p{fds[0], POLLIN, 0};
  char c;
  while (pid_ > 0 && poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() {
  // Only a server that was spawned is signalled, and waitpid reaps it so no zombie remains.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace office_support
