#include "app/Tessera.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/CommandLine.h"
#include "app/Singletons.h"
#include "content/DynamicNS_D3.h"
#include "content/HttpResource.h"
#include "exam/ExamFolders.h"
#include "exam/Logger.h"
#include "platform/ConsoleHost.h"

namespace fs = std::filesystem;

namespace {

const char kStartPage[] = "http://cbt/index.html";

// Puts every file below `folder` into the resource table under its relative
// "/"-separated path; hidden entries (a name beginning with ".") are skipped.
void LoadFolder(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    HttpResources->Put(fs::relative(it->path(), folder).generic_string(), bytes.str());
  }
}

void ActivateVirtualSite() {
  DynamicProtocol->SetProtocol("http");
  DynamicProtocol->SetHost("cbt");
  DynamicProtocol->SetCommandPrefix("cmd");
  DynamicProtocol->OnAccept = [](const std::string&) { return true; };
  DynamicProtocol->SetActive(true);
}

bool OpenLog(const TExamFolders& folders) {
  try {
    fs::create_directories(folders.LogFolder);
    Log->Open(folders.LogFolder + "/", "log");
    return true;
  } catch (const std::exception&) {
    ShowError("フォルダ初期化エラー", "", true);
    return false;
  }
}

int RunHost(platform::Machine& machine, const std::string& host, int in_fd, int out_fd) {
  platform::HeadlessBrowser browser(machine.urlmon());
  if (host == "console") {
    platform::ConsoleHost console(machine, browser, in_fd, out_fd);
    console.Start();
    browser.Navigate(kStartPage);
    console.Run();
    return 0;
  }
  if (host == "headless" || host.empty()) {
    browser.Navigate(kStartPage);
    machine.loop().Run();
    return 0;
  }
  std::cerr << "tessera: unknown page host \"" << host << "\" (use headless or console)\n";
  return 2;
}

}  // namespace

int RunTessera(const std::vector<std::string>& args, platform::Machine& machine, int in_fd, int out_fd) {
  platform::MachineScope scope(machine);
  CreateUnitSingletons();
  struct Finalise {
    ~Finalise() { FreeUnitSingletons(); }
  } finalise;

  std::string option_p = GetCommandLineOption(args, "-p", "");
  std::string option_d = GetCommandLineOption(args, "-d", "");
  if (option_d.empty()) option_d = "q";
  std::string host = GetCommandLineOption(args, "--browser=", "headless");

  ActivateVirtualSite();
  auto& system = machine.system();
  TExamFolders folders = ComputeExamFolders(option_d, option_p, system.AppDataFolder(), system.ComputerName());
  if (!OpenLog(folders)) return 1;

  fs::path location = folders.Local ? fs::path(system.ProgramFolder()) / option_d : fs::path(option_d);
  if (fs::is_directory(location)) LoadFolder(location);
  return RunHost(machine, host, in_fd, out_fd);
}
