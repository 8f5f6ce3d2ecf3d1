#include "app/Tessera.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/Singletons.h"
#include "content/CryptoUtils.h"
#include "content/DynamicNS_D3.h"
#include "content/HttpResource.h"
#include "exam/ExamFolders.h"
#include "exam/Logger.h"
#include "platform/ConsoleHost.h"

namespace fs = std::filesystem;

namespace {

const char kStartPage[] = "http://cbt/index.html";

// Loads the exam program from the "-d" location with the program key: a URL
// is fetched; a local name is taken next to the program; a file there is a
// pack (one that loads with errors still counts), a folder is packed on the
// fly. False when there is nothing to load.
bool LoadProgram(const std::string& location, bool local, const std::string& program_folder) {
  if (location.empty()) return false;
  TAesKey key = Crypto->GetProgramKey();
  if (location.starts_with("http://") || location.starts_with("https://"))
    return HttpResources->Load(location, key, "");
  std::string path = local ? program_folder + "/" + location : location;
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    HttpResources->Load(path, key, "");
    return true;
  }
  if (fs::is_directory(path, ec)) {
    HttpResources->LoadFromFolder(path);
    return true;
  }
  return false;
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
  if (option_d.empty()) option_d.assign(1, 'q');  // the default location, next to the program
  std::string host = GetCommandLineOption(args, "--browser=", "headless");

  ActivateVirtualSite();
  auto& system = machine.system();
  TExamFolders folders = ComputeExamFolders(option_d, option_p, system.AppDataFolder(), system.ComputerName());
  if (!OpenLog(folders)) return 1;

  HttpResources->TempFolder = folders.TempFolder;
  if (!LoadProgram(option_d, folders.Local, system.ProgramFolder())) {
    ShowError("プログラム読込", "", true);
    return 1;
  }
  return RunHost(machine, host, in_fd, out_fd);
}
