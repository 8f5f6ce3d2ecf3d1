#include "platform/office/LibreOfficeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include "platform/office/LibreOfficeUno.h"

extern char** environ;

namespace platform {

namespace {

constexpr uint32_t kEndMs = 10000;  // a clean termination takes a second or two

// The client's own side of the bridge, made once per process from the
// suite's installed type libraries (the program folder of `program`).
css::uno::Reference<css::uno::XComponentContext> LocalContext(const std::string& program) {
  static css::uno::Reference<css::uno::XComponentContext> context;
  if (context.is()) return context;
  std::string folder = std::filesystem::path(program).parent_path().string();
  rtl::Bootstrap::set("URE_MORE_TYPES", FileUrlOf(folder + "/types/offapi.rdb"));
  context = cppu::defaultBootstrap_InitialComponentContext(FileUrlOf(folder + "/unorc"));
  return context;
}

// The private profile answers the candidate's save of an Office file
// without asking whether to keep the format: the answer file must stay in
// the format the item gave it.
const char kProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Save/Document"><prop oor:name="WarnAlienFormat" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

std::string MakeProfileFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessera-office-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the office profile folder in the temp folder");
  std::error_code ec;
  std::filesystem::create_directories(pattern + "/user", ec);
  std::ofstream(pattern + "/user/registrymodifications.xcu") << kProfileSettings;
  return pattern;
}

// The suite's output would mix into ours (the console host speaks on
// standard output), so it goes nowhere; its own process group lets us end
// the launcher and the office process it starts together.
pid_t SpawnSuite(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start the office suite " + program + ": " + std::strerror(rc));
  return pid;
}

std::string PipeName() {
  static std::atomic<int> counter{0};
  return "tessera-office-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

LibreOfficeProcess::LibreOfficeProcess(const LibreOfficeSetup& setup) : call_ms_(setup.call_ms) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(setup.program, ec))
    throw std::runtime_error("the office suite is not installed (" + setup.program + " not found)");
  profile_dir_ = MakeProfileFolder();
  pipe_ = PipeName();
  const std::string& pipe = pipe_;
  std::vector<std::string> args = {setup.program, "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                                   "--nofirststartwizard", "-env:UserInstallation=" + FromOu(FileUrlOf(profile_dir_)),
                                   "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext"};
  if (setup.headless) args.push_back("--headless");
  pid_ = SpawnSuite(setup.program, args);
  try {
    Connect(pipe, setup);
  } catch (const css::uno::Exception& e) {
    Kill();
    RemoveLeftovers();
    throw std::runtime_error("cannot connect to the office suite: " + FromOu(e.Message));
  } catch (...) {
    Kill();
    RemoveLeftovers();
    throw;
  }
}

LibreOfficeProcess::~LibreOfficeProcess() {
  End();
  RemoveLeftovers();
}

void LibreOfficeProcess::RemoveLeftovers() {
  std::error_code ec;
  std::filesystem::remove_all(profile_dir_, ec);
  std::string socket = "OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe_;
  std::filesystem::remove(std::filesystem::path("/tmp") / socket, ec);
  std::filesystem::remove(std::filesystem::temp_directory_path(ec) / socket, ec);
}

void LibreOfficeProcess::Connect(const std::string& pipe, const LibreOfficeSetup& setup) {
  auto resolver = css::bridge::UnoUrlResolver::create(LocalContext(setup.program));
  rtl::OUString url = ToOu("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(setup.start_ms);
  auto conn = std::make_unique<LibreOfficeConnection>();
  // A suite that stops while starting must not hold the resolver for ever.
  CallWatchdog::Scope bound(watchdog_, setup.start_ms);
  // The pipe exists only once the suite has started up; until then the
  // resolver finds nobody.
  while (!conn->context.is()) {
    try {
      conn->context.set(resolver->resolve(url), css::uno::UNO_QUERY_THROW);
    } catch (const css::connection::NoConnectException&) {
      if (!Running()) throw std::runtime_error("the office suite ended while starting (" + setup.program + ")");
      if (std::chrono::steady_clock::now() >= deadline)
        throw std::runtime_error("the office suite did not answer within " + std::to_string(setup.start_ms) + " ms");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  conn->desktop = css::frame::Desktop::create(conn->context);
  connection_ = std::move(conn);
}

bool LibreOfficeProcess::Running() {
  if (reaped_) return false;
  // A suite that hung was ended by the watchdog; its launcher may still be
  // on its way out when the broken pipe has already failed the call.
  if (Hung()) {
    Kill();
    return false;
  }
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  reaped_ = true;
  return false;
}

bool LibreOfficeProcess::WaitEnded(uint32_t ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void LibreOfficeProcess::End() {
  if (!Running()) {
    connection_.reset();
    return;
  }
  try {
    auto bound = Bound();
    if (connection_ && connection_->desktop.is()) connection_->desktop->terminate();
  } catch (const css::uno::Exception&) {
    // The bridge breaks as the suite goes; the wait below tells.
  }
  connection_.reset();
  if (!WaitEnded(kEndMs)) Kill();
}

void LibreOfficeProcess::Kill() {
  if (reaped_) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  reaped_ = true;
}

}  // namespace platform
