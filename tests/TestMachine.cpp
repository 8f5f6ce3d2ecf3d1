#include "TestMachine.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "StandInControls.h"


namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
  // Both the process id and this counter go into the name, so folders differ between concurrent
  // test processes and between TempDirs in one process. Process 1234 gets "tessera-test-1234-0",
  // then "tessera-test-1234-1".
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("tessera-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // Removes whatever an earlier process with the same id left at this path.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  // The temporary stream is closed at the end of the statement, so the bytes are on disk when
  // Write returns.
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened yields an empty string.
  ss << in.rdbuf();
  return ss.str();
}

platform::MachineProfile ProfileWith(const nlohmann::json& changes) {
  auto profile = platform::MachineProfile::Default();
  // This is an RFC 7396 merge patch: objects merge key by key, a null removes a key, and an array
  // replaces the old array whole.
  profile.doc().merge_patch(changes);
  return profile;
}

platform::MachineProfile Windows7Profile() {
  auto profile = ProfileWith(nlohmann::json::parse(R"({
    "windows": {"major": 6, "minor": 1, "service_pack": "Service Pack 1"},
    "registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {"ProductName": "Windows 7 Professional"}}
  })"));
  // Arrays are changed in place here, because the merge patch above would have replaced the whole
  // process and window lists.
  auto& doc = profile.doc();
  doc["desktop"]["composition_switchable"] = true;
  doc["processes"].push_back({{"name", "sidebar.exe"}, {"path", "C:\\Program Files\\Windows Sidebar\\sidebar.exe"}});
  doc["desktop"]["windows"].insert(doc["desktop"]["windows"].begin(),
      nlohmann::json::parse(R"({"class": "SideBar_AppBarWindow", "title": "", "process": "sidebar.exe",
                                "rect": [1770, 0, 1920, 1040]})"));
  // Inserted at the front after the sidebar window, so the Start button ends up first in the list
  // and the sidebar second.
  doc["desktop"]["windows"].insert(doc["desktop"]["windows"].begin(),
      nlohmann::json::parse(R"({"class": "Button", "title": "スタート", "process": "explorer.exe",
                                "rect": [0, 1040, 48, 1080], "topmost": true})"));
  return profile;
}

std::vector<nlohmann::json> RunConsole(const TempDir& dir, const std::string& input,
                                       const std::function<int(int, int)>& run, int* status) {
  std::string in_file = (dir.path() / "console-in.txt").string();
  std::string out_file = (dir.path() / "console-out.txt").string();
  std::ofstream(in_file, std::ios::binary) << input;
  // The input file was closed at the end of the previous statement, so its contents are complete
  // before it is opened here.
  int in = open(in_file.c_str(), O_RDONLY);
  int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int rc = run(in, out);
  if (status) *status = rc;
  close(in);
  close(out);
  std::vector<nlohmann::json> events;
  std::istringstream lines(ReadFile(out_file));
  // Every output line must be one JSON document; a malformed line makes parse throw.
  for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
  return events;
}

namespace {
// Being a function-local static, the list exists before any registration and lasts for the whole
// process, across tests.
std::vector<std::function<void()>>& FreshProcessSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}
}  // namespace

void TestMachine::AddFreshProcessStep(std::function<void()> step) { FreshProcessSteps().push_back(std::move(step)); }

TestMachine::TestMachine(platform::MachineProfile profile) {
  // The steps run before this machine is built or installed.
  for (auto& step : FreshProcessSteps()) step();
  auto system = std::make_unique<FakeSystem>();
  // The raw pointer is taken before ownership moves into the Machine, and it stays valid as long
  // as machine_ lives.
  system_ = system.get();
  system_->program_folder = (temp_.path() / "program").string();
  system_->app_data = (temp_.path() / "appdata").string();
  system_->env["XDG_DESKTOP_DIR"] = (temp_.path() / "desktop").string();
  fs::create_directories(system_->program_folder);
  machine_ = std::make_unique<platform::Machine>(std::make_unique<platform::VirtualClock>(), std::move(system),
                                                 std::move(profile));
  // Pages with test controls (StandInControls.h); a host chosen later
  // installs its own.
  machine_->SetBrowserFactory([this](bool) { return std::make_unique<TestBrowser>(machine_->urlmon()); });
  scope_ = std::make_unique<platform::MachineScope>(*machine_);
}

// The scope is dropped explicitly, before machine_ and temp_ go.
TestMachine::~TestMachine() { scope_.reset(); }

}  // namespace testing_support
