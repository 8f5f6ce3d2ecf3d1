#include "app/Tessera.h"

#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/Singletons.h"
#include "content/CryptoUtils.h"
#include "exam/Exam.h"
#include "exam/Logger.h"
#include "platform/ConsoleHost.h"
#include "windows/WaitForm.h"

namespace {

const char kStartPage[] = "http://cbt/index.html";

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

// The run's own objects, freed in reverse order of creation.
struct RunObjects {
  ~RunObjects() {
    delete Exam;
    Exam = nullptr;
    delete WaitForm;
    WaitForm = nullptr;
    FreeUnitSingletons();
  }
};

}  // namespace

int RunTessera(const std::vector<std::string>& args, platform::Machine& machine, int in_fd, int out_fd) {
  platform::MachineScope scope(machine);
  // The task-switch library is part of the product: without it the client
  // cannot lock the desktop, so it does not start.
  try {
    machine.task_switch().Load(machine.system().ProgramFolder());
  } catch (const platform::TaskSwitchError& e) {
    std::cerr << "tessera: " << e.what() << "\n";
    return 3;
  }
  CreateUnitSingletons();
  RunObjects run;

  bool debug_mode = GetCommandLineOption(args, "--debug", "") == "debug";
  int run_mode = GetCommandLineOption(args, "-m", "") == "viewer" ? 0 : 1;
  std::string host = GetCommandLineOption(args, "--browser=", "headless");

  WaitForm = new TWaitForm();
  std::string option_p = GetCommandLineOption(args, "-p", "");
  std::string option_d = GetCommandLineOption(args, "-d", "");
  if (option_d.empty()) option_d = "q";
  std::string option_c = TCrypto::DecodeCode(GetCommandLineOption(args, "-c", ""));
  if (option_c.empty()) option_c = "q";

  Exam = new TExam(run_mode, option_d, option_c, option_p, debug_mode);
  if (!Exam->Startup()) return 1;
  int status = RunHost(machine, host, in_fd, out_fd);
  // The main window closes: the session's exit work.
  Exam->Finish();
  return status;
}
