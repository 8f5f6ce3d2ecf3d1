#pragma once
// The one place through which the system's code reaches the operating
// system's services. The program builds a real machine at start; a test
// builds one on the virtual clock and installs it for its own lifetime.
//
// Thread: Current() may be read from any thread once installed; the services
// say which threads may call them.

#include <functional>
#include <memory>

#include "platform/Automation.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Ime.h"
#include "platform/MachineProfile.h"
#include "platform/MessageLoop.h"
#include "platform/Printer.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "platform/TaskSwitch.h"
#include "platform/UrlMon.h"
#include "platform/VersionInfo.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

class Machine {
 public:
  // A machine on the real clock.
  static std::unique_ptr<Machine> CreateReal(MachineProfile profile = MachineProfile::Default());
  // A machine on the virtual clock, for tests.
  static std::unique_ptr<Machine> CreateVirtual(MachineProfile profile = MachineProfile::Default());

  // The stand-ins take their state from the profile here.
  Machine(std::unique_ptr<Clock> clock, std::unique_ptr<System> system,
          MachineProfile profile = MachineProfile::Default());
  ~Machine();

  // The installed machine; installing nullptr removes it.
  static Machine& Current();
  static void Install(Machine* machine);

  const MachineProfile& profile() const { return profile_; }
  Clock& clock() { return *clock_; }
  VirtualClock* virtual_clock() { return dynamic_cast<VirtualClock*>(clock_.get()); }
  MessageLoop& loop() { return loop_; }
  System& system() { return *system_; }
  Shell& shell() { return *shell_; }
  UrlMon& urlmon() { return urlmon_; }
  VersionInfo& versions() { return versions_; }
  Registry& registry() { return registry_; }
  Processes& processes() { return processes_; }
  TaskSwitch& task_switch() { return task_switch_; }
  Desktop& desktop() { return *desktop_; }
  Printer& printer() { return *printer_; }
  // Late-bound automation (class table, running-object table) and the
  // office suite whose servers it offers.
  Automation& automation() { return automation_; }
  OfficeSuite& office() { return *office_; }
  Ime& ime() { return *ime_; }
  // The version the system reports, from the profile's "windows" section.
  WindowsVersion windows_version() const;

  // The page host's browsers: the main window's page, the print browser and
  // the sub-window each take one; `own_window` asks for a page that the
  // person sees in a window of its own (the sub-window). The host chosen at
  // start installs its factory; without one, browsers are headless over
  // this machine's UrlMon.
  using BrowserFactory = std::function<std::unique_ptr<Browser>(bool own_window)>;
  void SetBrowserFactory(BrowserFactory factory) { browser_factory_ = std::move(factory); }
  std::unique_ptr<Browser> NewBrowser(bool own_window = false);

  void ReplaceSystem(std::unique_ptr<System> system) { system_ = std::move(system); }
  void ReplaceShell(std::unique_ptr<Shell> shell) { shell_ = std::move(shell); }
  // A shell of this machine with no dialogs shown or scripted yet.
  std::unique_ptr<Shell> NewShell();
  void ReplacePrinter(std::unique_ptr<Printer> printer) { printer_ = std::move(printer); }

 private:
  MachineProfile profile_;
  std::unique_ptr<Clock> clock_;
  MessageLoop loop_;
  std::unique_ptr<System> system_;
  std::unique_ptr<Shell> shell_;
  UrlMon urlmon_;
  VersionInfo versions_;
  Registry registry_;
  Processes processes_;
  TaskSwitch task_switch_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Printer> printer_;
  std::unique_ptr<Ime> ime_;
  BrowserFactory browser_factory_;
  Automation automation_{registry_};
  std::unique_ptr<OfficeSuite> office_;  // last: its instances use the services above
};

// Scoped installation for tests and the main block.
class MachineScope {
 public:
  explicit MachineScope(Machine& m) { Machine::Install(&m); }
  ~MachineScope() { Machine::Install(nullptr); }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;
};

}  // namespace platform
