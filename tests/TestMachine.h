#pragma once
// Test support of the stand-ins: a virtual machine (virtual clock, fixed
// computer facts), a temporary folder, profiles and the console host's
// files. It uses nothing above the platform; the system's fixtures
// (SystemFixture.h) build on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Machine.h"

namespace testing_support {

// A folder under the system's temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file below the folder, creating its parents.
  void Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);

// Feeds `input` (console host lines) to `run` through files in `dir` and
// returns the JSON events it wrote. `run` gets the input and output
// descriptors and gives an exit status, stored in `status` when given.
std::vector<nlohmann::json> RunConsole(const TempDir& dir, const std::string& input,
                                       const std::function<int(int in_fd, int out_fd)>& run, int* status = nullptr);

// Computer facts that do not depend on the host the tests run on.
class FakeSystem : public platform::System {
 public:
  std::string ComputerName() override { return computer_name; }
  std::string UserName() override { return "candidate"; }
  std::string ExecutablePath() override { return program_folder + "/" + executable_name; }
  uint64_t ThreadId() override { return 4242; }
  std::string AppDataFolder() override { return app_data; }
  // Locks of the test's own, never those of a client running on this machine.
  std::string RuntimeFolder() override { return app_data + "/run"; }
  // The test's own variables first, so that a test never reaches the
  // user's real desktop ($XDG_DESKTOP_DIR is the test's folder "desktop").
  std::string GetEnv(const std::string& name) override {
    auto it = env.find(name);
    return it != env.end() ? it->second : System::GetEnv(name);
  }

  std::string computer_name = "EXAMPC01";
  std::string program_folder;
  std::string executable_name = "tessera";
  std::string app_data;
  std::map<std::string, std::string> env;
};

// The default profile with `changes` merged in (a JSON merge patch).
platform::MachineProfile ProfileWith(const nlohmann::json& changes);
// A Windows 7 PC with the sidebar running and shown, and a Start button.
platform::MachineProfile Windows7Profile();

// A virtual machine installed for the test's lifetime.
class TestMachine {
 public:
  explicit TestMachine(platform::MachineProfile profile = platform::MachineProfile::Default());
  ~TestMachine();
  platform::Machine& machine() { return *machine_; }
  platform::VirtualClock& clock() { return *machine_->virtual_clock(); }
  FakeSystem& system() { return *system_; }
  TempDir& temp() { return temp_; }

  // Adds a step that every later TestMachine runs first, before its machine
  // is installed: the program above the platform puts its process-wide
  // state back as a fresh process has it, whatever an earlier test left.
  static void AddFreshProcessStep(std::function<void()> step);

 private:
  TempDir temp_;
  std::unique_ptr<platform::Machine> machine_;
  FakeSystem* system_;
  std::unique_ptr<platform::MachineScope> scope_;
};

}  // namespace testing_support

// The system's tests reach their fixtures through this header as well; its
// test support defines TESSERA_SYSTEM_TEST_SUPPORT for them, so tests of the
// stand-ins never see them.
#ifdef TESSERA_SYSTEM_TEST_SUPPORT
#include "SystemFixture.h"
#endif
