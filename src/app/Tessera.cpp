#include "app/Tessera.h"

#include <iostream>
#include <memory>

#include "app/BaseForm.h"
#include "app/CommandLine.h"
#include "app/Singletons.h"
#include "content/CryptoUtils.h"
#include "exam/Exam.h"
#include "exam/Logger.h"
#include "platform/ConsoleHost.h"
#include "windows/WaitForm.h"

namespace {

// The run's own objects, freed in reverse order of creation.
struct RunObjects {
  ~RunObjects() {
    delete Exam;
    Exam = nullptr;
    delete WaitForm;
    WaitForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
    FreeUnitSingletons();
  }
};

}  // namespace

int RunTessera(const std::vector<std::string>& args, platform::Machine& machine, int in_fd, int out_fd) {
  platform::MachineScope scope(machine);
  std::string host = GetCommandLineOption(args, "--browser=", "headless");
  if (host.empty()) host = "headless";
  if (host != "headless" && host != "console") {
    std::cerr << "tessera: unknown page host \"" << host << "\" (use headless or console)\n";
    return 2;
  }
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

  MainForm = new TBaseForm();
  // The console's driver sees the start-up's windows and dialogs as well.
  std::unique_ptr<platform::ConsoleHost> console;
  if (host == "console")
    console = std::make_unique<platform::ConsoleHost>(machine, MainForm->WebBrowser.browser(), in_fd, out_fd);
  WaitForm = new TWaitForm();
  std::string option_p = GetCommandLineOption(args, "-p", "");
  std::string option_d = GetCommandLineOption(args, "-d", "");
  if (option_d.empty()) option_d = "q";
  std::string option_c = TCrypto::DecodeCode(GetCommandLineOption(args, "-c", ""));
  if (option_c.empty()) option_c = "q";

  Exam = new TExam(run_mode, option_d, option_c, option_p, debug_mode, MainForm->handle());
  if (!Exam->Startup()) return 1;
  // Showing the main window loads the start page.
  MainForm->Show();
  if (console) {
    console->Start();
    console->Run();
  } else {
    machine.loop().Run();
  }
  // The loop ends when the main window has closed (the exit work done in
  // its close query) or when the console's driver quits: the exit work runs
  // then, once.
  Exam->Finish();
  return 0;
}
