#include "app/Tessera.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

#include "app/BackGroundForm.h"
#include "app/BaseForm.h"
#include "app/CommandLine.h"
#include "app/Singletons.h"
#include "app/Usage.h"
#include "content/CryptoUtils.h"
#include "exam/Environment.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/ChromiumHost.h"
#include "platform/ConsoleHost.h"
#include "platform/NamedMutex.h"
#include "platform/StopSignals.h"
#include "windows/ApplicationListForm.h"
#include "windows/WaitForm.h"

bool DebugMode = false;
int RunMode = 1;
std::string OptionP, OptionD, OptionC, OptionM;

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

// The exit status when the browser ends before the client.
constexpr int kHostEndedStatus = 5;

// How a run that was asked to stop from outside, or whose browser ended,
// ends: one line on standard error and its status; 0 when neither happened.
int OutsideEndStatus(bool host_ended, int stop_signal) {
  if (stop_signal) {
    std::cerr << "tessera: stopped by signal " << stop_signal << " (" << strsignal(stop_signal)
              << "); the exam's exit work has run\n";
    return 128 + stop_signal;
  }
  if (!host_ended) return 0;
  std::cerr << "tessera: the browser showing the exam has ended; the client stops\n";
  return kHostEndedStatus;
}

bool HasFlag(const std::vector<std::string>& args, const std::string& flag) {
  return std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(), flag) != args.end();
}

// Viewer mode by the program's name or by "-m"; an exam run sweeps the
// desktop's windows into `list`.
int ChooseRunMode(const std::vector<std::string>& args, TApplicationList& list) {
  if (Environment->ProgramFileName().find("viewer.exe") != std::string::npos) return 0;
  OptionM = GetCommandLineOption(args, "-m", "");
  if (OptionM == "viewer") return 0;
  SweepApplicationWindows(list);
  return 1;
}

// The Chromium page host, started before any window so that every browser
// of the run is one of its pages. Null with a message when it cannot start.
std::unique_ptr<platform::ChromiumHost> StartChromium(platform::Machine& machine, const std::vector<std::string>& args) {
  platform::ChromiumOptions options;
  options.kiosk = RunMode == 1 && !DebugMode;
  options.debug = DebugMode;
  if (HasFlag(args, "--headless")) options.display = platform::ChromiumOptions::Display::Headless;
  try {
    auto host = platform::ChromiumHost::Start(machine, options);
    host->SetScriptErrorReporter([](const std::string& m) { LogWrite("TBaseForm.ExecScript(E): " + m); });
    host->SetRefusalReporter([](const std::string& m) { LogWrite("ChromiumHost(W): " + m); });
    host->InstallBrowserFactory();
    return host;
  } catch (const std::exception& e) {
    std::cerr << "tessera: " << e.what() << "\n";
    return nullptr;
  }
}

bool DisplayAvailable(platform::System& system) {
  return !system.GetEnv("DISPLAY").empty() || !system.GetEnv("WAYLAND_DISPLAY").empty();
}

// Error dialogs that nobody can see (no display, no driver) are also
// written to standard error, one line each.
void EchoUnseenErrors(platform::Machine& machine, bool driven, const platform::ChromiumHost* chromium) {
  bool seen = driven && chromium && !chromium->headless();
  if (!seen) machine.shell().EchoErrorsTo(STDERR_FILENO, "tessera: ");
}

// The main block's last resort: an error that no step caught is logged,
// shown to the candidate and ends the run with status 1, as a failing
// start-up step does. No exception leaves the main block.
int RunGuarded(platform::Machine& machine, const std::function<int()>& body) {
  std::string error;
  try {
    return body();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  // The error dialog echoes itself once nobody can see it; before that is
  // set up, the line goes to standard error here.
  if (!machine.shell().EchoesErrors()) std::cerr << "tessera: " << error << "\n";
  try {
    LogWrite("TTessera(E): " + error);
    ShowError(error, "", false);
  } catch (const std::exception& e) {
    std::cerr << "tessera: " << e.what() << "\n";
  }
  return 1;
}

int RunMainBlock(const std::vector<std::string>& args, platform::Machine& machine, const std::string& host, int in_fd,
                 int out_fd);
int RunExam(const std::vector<std::string>& args, platform::Machine& machine, platform::ConsoleHost* console,
            const bool& host_ended, const int& stop_signal);

}  // namespace

int RunTessera(const std::vector<std::string>& args, platform::Machine& machine, int in_fd, int out_fd) {
  platform::MachineScope scope(machine);
  std::string no_host;
  std::string host = ChoosePageHost(args, DisplayAvailable(machine.system()), no_host);
  if (host.empty()) {
    std::cerr << "tessera: " << no_host << "\n";
    return 2;
  }
  if (host != "headless" && host != "console" && host != "chromium") {
    std::cerr << "tessera: unknown page host \"" << host << "\" (use headless, console or chromium)\n";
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
  return RunGuarded(machine, [&] { return RunMainBlock(args, machine, host, in_fd, out_fd); });
}

namespace {

int RunMainBlock(const std::vector<std::string>& args, platform::Machine& machine, const std::string& host, int in_fd,
                 int out_fd) {

  // One client at a time: a second start ends at once, silently. The lock is
  // held until the run ends.
  bool running = false;
  auto instance =
      platform::NamedMutex::Create(machine.system().RuntimeFolder(), Environment->InstanceName(), running);
  if (running) return 0;

  DebugMode = GetCommandLineOption(args, "--debug", "") == "debug";
  auto applications = std::make_unique<TApplicationList>();
  RunMode = ChooseRunMode(args, *applications);
  // Office settings the real office suite lacks are kept for the drivers and logged.
  machine.office().SetKeptSettingReporter([](const std::string& m) { LogWrite(m); });

  std::unique_ptr<platform::ChromiumHost> chromium;
  if (host == "chromium" && !(chromium = StartChromium(machine, args))) return 4;
  // The pages are the client: when their browser ends (closed, crashed,
  // killed) the run ends as a closed main window would, and says why.
  bool host_ended = false;
  if (chromium)
    chromium->SetEndedHandler([&machine, &host_ended] {
      host_ended = true;
      LogWrite("ChromiumHost(E): the browser has ended");
      machine.loop().Quit();
    });
  // SIGTERM, SIGINT and SIGHUP end the run as a closed main window would.
  int stop_signal = 0;
  platform::StopSignals stop_signals(machine.loop(), [&machine, &stop_signal](int signal) {
    if (stop_signal) return;
    stop_signal = signal;
    LogWrite("TBaseForm(E): stopped by signal " + std::to_string(signal));
    machine.loop().Quit();
  });
  // A console driver takes the page's place, or with "--console" acts as the
  // candidate in front of the Chromium page (its keys and clicks are input).
  bool driven = host == "console" || (host == "chromium" && HasFlag(args, "--console"));
  EchoUnseenErrors(machine, driven, chromium.get());
  // A person in front of the Chromium window answers the shell's dialogs there.
  if (chromium && !chromium->headless() && !driven) machine.shell().ShowOnDesktop(true);
  // Outside URLs open in the desktop's own handler where a person sees the screen.
  if (chromium && !chromium->headless()) machine.shell().OpenOnDesktop(true);
  // The console's driver sees every window of the run, the first included.
  std::unique_ptr<platform::HeadlessBrowser> list_page;
  std::unique_ptr<platform::ConsoleHost> console;

  if (!applications->empty() && !DebugMode && RunMode == 1) {
    // The candidate closes the listed applications and starts again.
    TApplicationListForm list(std::move(applications));
    TBackGroundForm cover;  // made as at every start, never shown here
    if (driven) {
      list_page = std::make_unique<platform::HeadlessBrowser>(machine.urlmon());
      console = std::make_unique<platform::ConsoleHost>(machine, *list_page, in_fd, out_fd);
      console->Start();
    }
    list.ShowModal();
    return 0;
  }

  MainForm = new TBaseForm();
  if (driven)
    console = std::make_unique<platform::ConsoleHost>(machine, MainForm->WebBrowser.browser(), in_fd, out_fd);
  // Guarded again while the console is there to show the driver the error.
  return RunGuarded(machine, [&] { return RunExam(args, machine, console.get(), host_ended, stop_signal); });
}

int RunExam(const std::vector<std::string>& args, platform::Machine& machine, platform::ConsoleHost* console,
            const bool& host_ended, const int& stop_signal) {
  WaitForm = new TWaitForm();
  OptionP = GetCommandLineOption(args, "-p", "");
  OptionD = GetCommandLineOption(args, "-d", "");
  if (OptionD.empty()) OptionD = "q";
  OptionC = TCrypto::DecodeCode(GetCommandLineOption(args, "-c", ""));
  if (OptionC.empty()) OptionC = "q";

  Exam = new TExam(RunMode, OptionD, OptionC, OptionP, DebugMode, MainForm->handle());
  if (!Exam->Startup()) {
    int status = OutsideEndStatus(host_ended, stop_signal);
    return status ? status : 1;
  }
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
  return OutsideEndStatus(host_ended, stop_signal);
}

}  // namespace
